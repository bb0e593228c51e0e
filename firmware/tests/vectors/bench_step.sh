#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Instructions per poll step (decision + debug frame + debounce) of the
# Cortex-M0 build, counted by the emulator over the seeded random stream:
# median and worst for 4 and 8 keys in each mode, and the worst step's share
# of a 20 ms scan period at 48 MHz.
# Usage: bench_step.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?build dir}
work="$build/firmware/vectors-bench"
mkdir -p "$work"
"$here/build_image.sh" "$work/image"
"$build/firmware/fw_vector_gen" 20141 400 >"$work/random.vec"
"$here/run_qemu.sh" "$work/image/vector_runner.elf" "$work/random.vec" "$work/arm.out" \
    "$work/arm.counts" 600 >&2

# SysTick ticks become instructions by the calibration loop of 501
# instructions measured in the same run. Cycles: the emulator counts
# instructions, not cycles; on the Cortex-M0 most instructions take one
# cycle, loads, stores and taken branches two or three, and flash wait
# states at 48 MHz add more, so the share assumes 2 cycles per instruction
# as a conservative figure.
awk -v cpi=2 -v clock=48000000 -v period_ms=20 '
function median(list, n,   a, i, j, t, m) {
    m = split(list, a, " ")
    for (i = 2; i <= m; i++) { t = a[i] + 0; for (j = i - 1; j >= 1 && a[j] + 0 > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
    return m % 2 ? a[(m + 1) / 2] : int((a[m / 2] + a[m / 2 + 1]) / 2 + 0.5)
}
$1 == "calibration" { empty = $2 + 0; loop = $3 - empty; next }
($1 == 4 || $1 == 8) && ($2 == "reliability" || $2 == "sensitivity") {
    n = int(($3 - empty) * 501 / loop + 0.5)
    key = $1 " " $2
    list[key] = list[key] " " n
    if (n > worst[key]) worst[key] = n
    if (n > worstKeys[$1]) worstKeys[$1] = n
}
END {
    if (loop <= 0) { print "bench_step: no calibration in the counts" > "/dev/stderr"; exit 1 }
    split("4 8", ks, " "); split("reliability sensitivity", ms, " ")
    for (i = 1; i <= 2; i++) {
        for (j = 1; j <= 2; j++) {
            key = ks[i] " " ms[j]
            if (!(key in list)) { print "bench_step: no steps for " key > "/dev/stderr"; exit 1 }
            printf "BENCH fw_step_instructions_median_%skeys_%s %d instructions\n", ks[i], ms[j], median(substr(list[key], 2))
            printf "BENCH fw_step_instructions_worst_%skeys_%s %d instructions\n", ks[i], ms[j], worst[key]
        }
        printf "BENCH fw_step_instructions_worst_%skeys %d instructions\n", ks[i], worstKeys[ks[i]]
    }
    w = worstKeys[8] > worstKeys[4] ? worstKeys[8] : worstKeys[4]
    printf "# share: worst %d instructions x %d cycles each at %d MHz against %d ms\n", \
        w, cpi, clock / 1000000, period_ms > "/dev/stderr"
    printf "BENCH fw_step_share_of_scan_percent %.3f %%\n", 100 * w * cpi / (clock * period_ms / 1000)
}' "$work/arm.counts"
