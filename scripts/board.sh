# SPDX-License-Identifier: GPL-3.0-or-later
# Starting the simulated touch board; sourced by ./run and by the test that
# starts it over and over. Works under set -euo pipefail.

# start_board SIM OUT [OPTION...]
# Starts SIM with the options in the background. Its output goes to this
# script's output and to the file OUT, from which the port's name is read.
# On success board_pid and board_port are set. On failure the board is
# stopped, one line on standard error says what failed, and the status is 1.
start_board() {
  local sim=$1 out=$2
  shift 2
  board_pid=
  board_port=
  if [ ! -x "$sim" ]; then
    echo "The simulated touch board $sim is missing; build it first." >&2
    return 1
  fi
  # The file exists before anything reads it: tee may create it later than
  # the first look at it.
  : > "$out"
  "$sim" "$@" > >(tee -a "$out") &
  board_pid=$!
  # The board prints its port at once; a busy machine gets 30 s.
  local i line
  for ((i = 0; i < 300; ++i)); do
    line=$(sed -n 's/^port: //p;T;q' "$out") || line=
    if [ -n "$line" ]; then
      board_port=$line
      return 0
    fi
    if ! kill -0 "$board_pid" 2>/dev/null; then
      local status=0
      wait "$board_pid" || status=$?
      board_pid=
      echo "The simulated touch board ended (status $status) before it named its port." >&2
      return 1
    fi
    sleep 0.1
  done
  stop_board
  echo "The simulated touch board did not name its port within 30 s." >&2
  return 1
}

# stop_board: ends the board started by start_board, if any.
stop_board() {
  if [ -n "${board_pid:-}" ]; then
    kill "$board_pid" 2>/dev/null || true
    wait "$board_pid" 2>/dev/null || true
    board_pid=
  fi
}
