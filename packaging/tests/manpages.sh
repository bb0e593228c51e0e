#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The man pages made at build time render without a warning, carry their
# hand-written sections, and every option the programs' --help names (each
# palvitra-cli subcommand's too): they are made from it, so a page that
# misses one was not remade.
#   manpages.sh MAN_DIR WINDOW PALVITRA_CLI TOUCHBOARD_SIM
set -euo pipefail
mandir=$1 window=$2 cli=$3 sim=$4
command -v man >/dev/null || { echo "SKIP: man is not installed (scripts/deps.sh installs it)"; exit 77; }
[ -d "$mandir" ] || { echo "SKIP: no man pages were made: help2man is not installed (scripts/deps.sh installs it)"; exit 77; }
status=0
fail() { echo "FAIL: $*"; status=1; }

options() { grep -o -- '--[a-z][a-z-]*' | sort -u; }

# check PAGE PROGRAM [HELP...]: HELP, the texts whose options the page must
# name, defaults to PROGRAM's own --help.
check() {
  local page=$1 program=$2
  shift 2
  local file=$mandir/$page.1.gz text warnings
  [ -f "$file" ] || { fail "$file was not made"; return; }
  warnings=$(MANWIDTH=1000 man --warnings -E UTF-8 -l "$file" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page(1) renders with warnings: $warnings"
  text=$(MANWIDTH=1000 man -E UTF-8 -l "$file" 2>/dev/null)
  for section in NAME SYNOPSIS DESCRIPTION 'EXIT STATUS' EXAMPLES 'SEE ALSO'; do
    grep -qx "$section" <<<"$text" || fail "$page(1) has no $section section"
  done
  grep -q "^       $page - " <<<"$text" || fail "$page(1) has no NAME line for $page"
  local help
  help=$("$program" --help)
  for extra in "$@"; do help+=$'\n'$extra; done
  while read -r option; do
    grep -q -- "$option" <<<"$text" || fail "$page(1) does not name $option"
  done < <(options <<<"$help")
}

check palvitra "$window"
check touchboard-sim "$sim"
subhelp=()
for sub in replay stats verify report spectrum csv capture; do
  subhelp+=("$("$cli" "$sub" --help)")
done
check palvitra-cli "$cli" "${subhelp[@]}"
if [ -f "$mandir/palvitra-cli.1.gz" ]; then
  text=$(MANWIDTH=1000 man -E UTF-8 -l "$mandir/palvitra-cli.1.gz" 2>/dev/null)
  for sub in replay stats verify report spectrum csv capture; do
    grep -q "^   $sub\$" <<<"$text" || fail "palvitra-cli(1) has no subsection for $sub"
  done
fi
[ "$status" -eq 0 ] && echo "PASS: palvitra(1), palvitra-cli(1), touchboard-sim(1)"
exit "$status"
