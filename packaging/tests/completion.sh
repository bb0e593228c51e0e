#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# palvitra-cli's completion in a bash of its own, as bash-completion loads it:
# `st` gives stats, each subcommand offers every option its --help names,
# option values where they are few, and file names where a file is expected.
#   completion.sh COMPLETION_FILE PALVITRA_CLI
set -euo pipefail
completion=$(realpath "$1") cli=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
touch "$work/run one.txt" "$work/run2.txt"

# complete WORD...: the words bash offers for the last WORD, one a line.
complete_words() {
  (cd "$work" && bash --norc --noprofile -c '
    source "$1"; shift
    complete -p palvitra-cli | grep -q -- "-F _palvitra_cli palvitra-cli" || { echo "NOT REGISTERED"; exit 1; }
    COMP_WORDS=(palvitra-cli "$@"); COMP_CWORD=$#
    COMP_LINE="${COMP_WORDS[*]}"; COMP_POINT=${#COMP_LINE}
    _palvitra_cli palvitra-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}"' bash "$completion" "$@")
}

status=0
fail() { echo "FAIL: $*"; status=1; }
# expect "WORDS" EXPECTED...: completing WORDS offers exactly EXPECTED.
expect() {
  local words=$1 got want
  shift
  read -r -a argv <<<"$words"
  [[ $words == *' ' ]] && argv+=('')
  got=$(complete_words "${argv[@]}" | sort)
  want=$(printf '%s\n' "$@" | sort)
  [ "$got" = "$want" ] || fail "'palvitra-cli $words<Tab>' offered [$(echo $got)], not [$(echo $want)]"
}

expect 'st' stats
expect 'sp' spectrum
expect 'spectrum --key ' ''
expect 'c' csv capture
expect 're' replay report
expect 'stats --mode ' reliability sensitivity
expect 'capture --baud 1152' 115200
expect 'stats --dif ' ''
expect 'stats run' 'run one.txt' run2.txt
expect 'report -o run2' run2.txt
expect 'capture --frames ' ''
expect 'capture ' ''

# Every option a subcommand's --help names, and nothing it does not (but the
# help itself, which capture's text leaves out).
for sub in replay stats verify report spectrum csv capture; do
  want=$( ("$cli" "$sub" --help | grep -o -- '\(^\|[ ,]\)-\(-[a-z][a-z-]*\|[a-z]\)\b' | tr -d ' ,'; echo -h; echo --help) | sort -u)
  got=$(complete_words "$sub" - | sort -u)
  [ "$got" = "$want" ] || fail "'palvitra-cli $sub -<Tab>': $(diff <(echo "$want") <(echo "$got") | grep '^[<>]' | tr '\n' ' ')(< in --help only, > offered only)"
done
[ "$status" -eq 0 ] && echo "PASS: subcommands, options, values and file names"
exit "$status"
