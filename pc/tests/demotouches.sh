#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The scenario ./run gives the simulated board: without options it is the
# demo as it always was; with options that press no key themselves, the
# module reports every key the board scans pressed within one round.
#   demotouches.sh TOP SIM
set -euo pipefail
top=$1 sim=$2
source "$top/scripts/demo.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0

demo_scenario
demo="--keys 4 --mode reliability --rate 30 --loop 6 --touch 0@0.5-1.5 --touch 1@2.0-3.0 --touch 2@3.5-4.5 --touch 3@5.0-5.8:90"
if [ "${scenario[*]}" != "$demo" ]; then
  echo "the demo changed: ${scenario[*]}"
  failed=1
fi

# pressed KEYS [OPTION...]: the board runs ./run's scenario for these options
# for 14 s of its time (a round of 8 keys takes 12 s, at 50 scans a second);
# every one of KEYS keys must be reported pressed, by the module itself.
pressed() {
  local keys=$1 seen=0 v
  shift
  demo_scenario "$@"
  : > "$tmp/bytes"
  if ! "$sim" "${scenario[@]}" --device "$tmp/bytes" --fast --frames 700 > "$tmp/out" 2> "$tmp/err"; then
    echo "./run $*: the board failed: $(cat "$tmp/err")"
    failed=1
    return
  fi
  for v in $(sed -n 's/.*TouchResult=0x\([0-9A-Fa-f]*\)$/\1/p' "$tmp/out"); do
    seen=$((seen | 16#$v))
  done
  if [ "$seen" -ne $(((1 << keys) - 1)) ]; then
    printf './run %s: keys reported pressed 0x%02X of 0x%02X\n' "$*" "$seen" $(((1 << keys) - 1))
    failed=1
  fi
}

pressed 4
for keys in 1 2 3 4 5 6 7 8; do
  pressed "$keys" --keys "$keys"
done
pressed 8 --keys=8 --mode sensitivity
pressed 6 --mode sensitivity --keys 6 --rate 30 --debounce 5
pressed 2 --keys 2 --loop 4
pressed 4 --noise 15 --depth 40

# A depth given is every touch's depth: key 3 is not pressed 90 deep.
for opts in "--noise 15 --depth 40" "--depth=40"; do
  demo_scenario $opts
  if [[ " ${scenario[*]} " == *":90 "* ]]; then
    echo "./run $opts: a touch keeps its own depth: ${scenario[*]}"
    failed=1
  fi
done

[ "$failed" -eq 0 ] && echo "every scanned key is pressed"
exit "$failed"
