# SPDX-License-Identifier: GPL-3.0-or-later
# The scenario ./run gives the simulated board; sourced by ./run and by the
# test that runs the board with it. Works under set -euo pipefail.

# demo_touches KEYS [plain]: the demo's touch script for KEYS keys, its
# period first, one word a line. Every 1.5 s the next key is pressed for a
# second, key 3 shorter and deeper than the others (with plain, as deep as
# the others: the board's --depth); the script repeats once every key has had
# its turn. The module reports keys 4 to 7 only together with one of
# keys 0 to 3, so key k >= 4 is pressed along with key k - 4, as a finger on
# each. For 4 keys this is the demo's own script.
demo_touches() {
  LC_ALL=C awk -v keys="$1" -v plain="${2:-}" 'BEGIN {
    printf "--loop\n%g\n", 1.5 * keys
    for (k = 0; k < keys; ++k) {
      start = 0.5 + 1.5 * k
      low = k % 4
      deep = plain == "plain" ? "" : ":90"
      touch = low == 3 ? sprintf("@%.1f-%.1f%s", start, start + 0.8, deep) \
                       : sprintf("@%.1f-%.1f", start, start + 1.0)
      if (k >= 4)
        printf "--touch\n%d%s\n", low, touch
      printf "--touch\n%d%s\n", k, touch
    }
  }'
}

# demo_scenario [SIMULATOR OPTION...]: sets the array scenario to the
# simulator's options. Without options: the demo, four keys in reliability
# mode at 30 scans a second, each pressed in turn. With options: those
# options, and when they press no key themselves (no --touch), the demo's
# touches for as many keys as they scan, so any --keys shows presses; with
# --depth every touch is that deep.
demo_scenario() {
  if [ $# -eq 0 ]; then
    set -- --keys 4 --mode reliability --rate 30
  fi
  scenario=("$@")
  local keys=4 arg next= touches=no loop=no depth=
  for arg in "$@"; do
    case $next in
      keys) keys=$arg ;;
    esac
    next=
    case $arg in
      --keys) next=keys ;;
      --keys=*) keys=${arg#--keys=} ;;
      --touch | --touch=*) touches=yes ;;
      --loop | --loop=*) loop=yes ;;
      --depth | --depth=*) depth=plain ;;
    esac
  done
  if [ -n "$next" ]; then keys=; fi
  # A key count the board refuses is the board's to report.
  if [ "$touches" = no ] && [[ $keys =~ ^[1-8]$ ]]; then
    local line script=()
    while IFS= read -r line; do script+=("$line"); done < <(demo_touches "$keys" $depth)
    if [ "$loop" = yes ]; then
      script=("${script[@]:2}")
    fi
    scenario+=("${script[@]}")
  fi
}
