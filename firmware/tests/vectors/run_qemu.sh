#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the Cortex-M0 vector runner in the emulator, with SysTick driven by
# the instruction counter (one instruction = 2^10 ns of virtual time).
# Usage: run_qemu.sh IMAGE VECTORS RESULTS COUNTS [TIME_LIMIT_S]
# Exit status: the runner's (0 all lines ran), 124 when the time limit hit,
# 127 when the emulator is missing.
set -uo pipefail
image=$1 vectors=$2 results=$3 counts=$4 limit=${5:-300}
QEMU=${QEMU:-qemu-system-arm}
if ! command -v "$QEMU" >/dev/null 2>&1; then
    echo "error: $QEMU not found (scripts/deps.sh installs qemu-system-arm)" >&2
    exit 127
fi
for f in "$image" "$vectors" "$results" "$counts"; do
    case $f in *[[:space:],]*) echo "error: path with a space or comma: $f" >&2; exit 2 ;; esac
done
timeout --kill-after=5 "$limit" "$QEMU" -M microbit -nographic -monitor none -serial none \
    -icount shift=10 \
    -semihosting-config "enable=on,target=native,arg=runner,arg=$vectors,arg=$results,arg=$counts" \
    -kernel "$image" </dev/null
rc=$?
if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
    echo "error: the emulator did not finish within $limit s (hung runner?)" >&2
    exit 124
fi
exit "$rc"
