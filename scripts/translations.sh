#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window's English, kept in translations/palvitra_en.ts:
#   scripts/translations.sh update  brings the .ts up to date with the texts
#                                   in the sources (new ones come unfinished:
#                                   translate them, e.g. in linguist)
#   scripts/translations.sh check   lists every text the window shows that has
#                                   no finished English, and fails if there is one
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
ts="$top/translations/palvitra_en.ts"
bins=$(qmake -query QT_INSTALL_BINS 2>/dev/null || echo /usr/lib/qt5/bin)
lupdate="$bins/lupdate"
[ -x "$lupdate" ] || lupdate=$(command -v lupdate-qt5 || command -v lupdate)
cd "$top"
# The window's own units; the tests and the libraries below them show no text.
sources=(pc/*.cpp pc/*.h pc/*.ui pc/display/*.cpp pc/display/*.h pc/tuneview/*.cpp pc/tuneview/*.h)
run_lupdate() {
  # No source locations: a line moved in the code leaves the .ts as it is.
  "$lupdate" -silent -locations none -no-obsolete -source-language zh_CN -target-language en \
    "${sources[@]}" -ts "$1"
}
case "${1:-}" in
  update)
    run_lupdate "$ts"
    ;;
  check)
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    cp "$ts" "$tmp/palvitra_en.ts"
    run_lupdate "$tmp/palvitra_en.ts"
    # Each <message> whose translation is unfinished (new, changed or empty).
    missing=$(python3 - "$tmp/palvitra_en.ts" <<'PY'
import sys, xml.etree.ElementTree as ET
for ctx in ET.parse(sys.argv[1]).getroot().iter('context'):
    name = ctx.findtext('name')
    for m in ctx.iter('message'):
        t = m.find('translation')
        if t is None or t.get('type') in ('unfinished', 'vanished', 'obsolete') or not (t.text or '').strip():
            print(f"{name}: {m.findtext('source')!r}")
PY
)
    if [ -n "$missing" ]; then
      echo "Texts of the window without English in translations/palvitra_en.ts"
      echo "(run scripts/translations.sh update, then translate them):"
      echo "$missing"
      exit 1
    fi
    echo "every text of the window has its English"
    ;;
  *)
    echo "usage: $0 update|check" >&2
    exit 2
    ;;
esac
