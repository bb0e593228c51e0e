#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# `cmake --install` with the prefix /usr into a temporary DESTDIR puts exactly
# the expected files there, and the installed programs answer --version with
# the package's version, the window without a display.
#   install.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null

expected=(
  usr/bin/palvitra
  usr/bin/palvitra-cli
  usr/bin/palvitra-demo
  usr/bin/touchboard-sim
  usr/lib/udev/rules.d/70-palvitra-serial.rules
  usr/share/applications/org.palvitra.Palvitra.Demo.desktop
  usr/share/applications/org.palvitra.Palvitra.desktop
  usr/share/bash-completion/completions/palvitra-cli
  usr/share/doc/palvitra/changelog.gz
  usr/share/doc/palvitra/copyright
  usr/share/icons/hicolor/256x256/apps/org.palvitra.Palvitra.png
  usr/share/icons/hicolor/scalable/apps/org.palvitra.Palvitra.svg
  usr/share/man/man1/palvitra-cli.1.gz
  usr/share/man/man1/palvitra.1.gz
  usr/share/man/man1/touchboard-sim.1.gz
  usr/share/metainfo/org.palvitra.Palvitra.metainfo.xml
  usr/share/palvitra/examples/demo-capture.txt
  usr/share/palvitra/scripts/board.sh
  usr/share/palvitra/scripts/demo.sh
)
if ! diff -u <(printf '%s\n' "${expected[@]}" | sort) <(cd "$stage" && find . ! -type d | sed 's|^\./||' | sort); then
  echo "FAIL: the installed files differ from the expected (- expected, + installed)"
  exit 1
fi

status=0
for program in palvitra palvitra-cli palvitra-demo touchboard-sim; do
  answer=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$stage/usr/bin/$program" --version) || true
  if [ "$answer" != "$program $version" ]; then
    echo "FAIL: $program --version said '$answer', not '$program $version'"
    status=1
  fi
done
# The sample capture the man pages' examples use analyses as they say.
if ! "$stage/usr/bin/palvitra-cli" verify --rate 30 "$stage/usr/share/palvitra/examples/demo-capture.txt" >/dev/null; then
  echo "FAIL: the installed sample capture does not verify"
  status=1
fi

# The installed demo starts its board, hands the window the board's port
# chosen, and the board streams to it; the board ends with the window. The
# window here is a stand-in that reads the port the demo chose.
cat >"$stage/window" <<'WINDOW'
#!/usr/bin/env bash
printf '%s\n' "$PALVITRA_PORT" >"$(dirname "$0")/chosen"
head -c 400 <"$PALVITRA_PORT" >"$(dirname "$0")/read"
WINDOW
chmod +x "$stage/window"
if ! PALVITRA_WINDOW="$stage/window" timeout 60 "$stage/usr/bin/palvitra-demo" >"$stage/demo.out" 2>&1; then
  echo "FAIL: palvitra-demo did not end with its window:"; cat "$stage/demo.out"; status=1
fi
port=$(cat "$stage/chosen" 2>/dev/null || true)
if [ -z "$port" ] || ! grep -q "Simulated touch board on $port" "$stage/demo.out"; then
  echo "FAIL: the window was not given the board's port (chosen '$port')"; cat "$stage/demo.out"; status=1
fi
if [ "$(head -c 2 "$stage/read" 2>/dev/null | od -An -tx1 | tr -d ' ')" != aa55 ]; then
  echo "FAIL: the window read no debug frame from the demo's board"; status=1
fi
if pgrep -f "$stage/usr/bin/touchboard-sim" >/dev/null; then
  echo "FAIL: the board still runs after the window ended"; status=1
fi
[ "$status" -eq 0 ] && echo "PASS: ${#expected[@]} files installed, each program answers --version $version, the sample verifies, the demo runs its board for the window"
exit "$status"
