#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# palvitra-cli capture, run as an account in no group that may open the port,
# names the port's group and the cure in one line and ends with status 1.
# The port is a pseudo-terminal of the simulated board, handed to group
# dialout as USB serial adapters come; the account is nobody (setpriv).
#   portpermission.sh TOUCHBOARD_SIM PALVITRA_CLI
set -euo pipefail
sim=$1 cli=$2
[ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root to hand the port to group dialout"; exit 77; }
command -v setpriv >/dev/null || { echo "SKIP: setpriv is not installed"; exit 77; }
getent group dialout >/dev/null || { echo "SKIP: no group dialout here"; exit 77; }

work=$(mktemp -d)
board=
cleanup() {
  if [ -n "$board" ]; then kill "$board" 2>/dev/null || true; wait "$board" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
"$sim" --no-wait >"$work/sim.out" 2>"$work/sim.err" &
board=$!
for _ in $(seq 100); do
  port=$(sed -n 's/^port: //p' "$work/sim.out")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "FAIL: the board named no port"; exit 1; }
chgrp dialout "$port"
chmod 0660 "$port"
chmod 0777 "$work"

as_nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }
status=0
as_nobody "$cli" capture --port "$port" --frames 1 -o "$work/run.txt" 2>"$work/err" || status=$?
# A pseudo-terminal is no port of the udev rule's, so the rule is not advised.
expected="palvitra-cli: capture: cannot open port $port: permission denied — the port belongs to group dialout; \
add yourself with \`sudo usermod -aG dialout \$USER\` and log in again"
if [ "$status" -ne 1 ] || [ "$(cat "$work/err")" != "$expected" ]; then
  echo "FAIL: status $status, said:"
  cat "$work/err"
  echo "expected status 1 and:"
  echo "$expected"
  exit 1
fi
# A port that is missing keeps the port's own wording.
status=0
as_nobody "$cli" capture --port /dev/palvitra-no-such-port -o "$work/run.txt" 2>"$work/err" || status=$?
if [ "$status" -ne 1 ] || grep -q "permission" "$work/err"; then
  echo "FAIL: a missing port: status $status, said: $(cat "$work/err")"
  exit 1
fi
echo "PASS: $(cat "$work/err" | head -1); and for a port of group dialout: $expected"
