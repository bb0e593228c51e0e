#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The part of ./run that starts the simulated board and finds its port, run
# many times in a row under ./run's shell options: a start that depends on
# timing fails within a few rounds.
#   startboard.sh TOP SIM [ROUNDS]
set -euo pipefail
top=$1 sim=$2 rounds=${3:-100}
source "$top/scripts/board.sh"
tmp=$(mktemp -d)
trap 'stop_board; rm -rf "$tmp"' EXIT

for ((r = 1; r <= rounds; ++r)); do
  rm -f "$tmp/out"
  if ! start_board "$sim" "$tmp/out" --keys 1 --rate 30 > /dev/null 2> "$tmp/err"; then
    echo "round $r: the board did not start: $(cat "$tmp/err")"
    exit 1
  fi
  if [ ! -c "$board_port" ]; then
    echo "round $r: port '$board_port' is not a terminal device"
    exit 1
  fi
  stop_board
done

# A board that cannot start is reported in one line, and nothing is left running.
if start_board "$sim" "$tmp/out" --no-such-option > /dev/null 2> "$tmp/err"; then
  echo "a board with a bad option was reported as started on $board_port"
  exit 1
fi
if ! grep -qx "The simulated touch board ended (status [1-9][0-9]*) before it named its port." "$tmp/err"; then
  echo "no line saying what failed; got:"
  cat "$tmp/err"
  exit 1
fi
[ -z "$board_pid" ] || { echo "board_pid still set after a failed start"; exit 1; }

# A program that is not there.
if start_board "$tmp/missing-sim" "$tmp/out" > /dev/null 2> "$tmp/err"; then
  echo "a missing board program was reported as started"
  exit 1
fi
[ "$(wc -l < "$tmp/err")" -eq 1 ] || { echo "expected one line, got:"; cat "$tmp/err"; exit 1; }

echo "$rounds starts, each found its port"
