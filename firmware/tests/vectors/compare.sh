#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Cortex-M0 build of the module's pure part, run in the emulator, must
# answer every vector exactly as the host build: the decision tables of the
# host tests (recorded from them) and a long seeded random stream.
# Usage: compare.sh WORK_DIR HOST_RUNNER VECTOR_GEN DECISION_RECORDER [IMAGE]
# Without IMAGE the image is built from this tree into WORK_DIR.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=${1:?work dir} host_runner=${2:?} gen=${3:?} recorder=${4:?} image=${5:-}
limit=${FW_QEMU_TIME_LIMIT:-300}
mkdir -p "$work"
rm -f "$work"/*.vec "$work"/*.out "$work"/*.counts "$work"/*.err

if [ -z "$image" ]; then
    "$here/build_image.sh" "$work/image"
    image="$work/image/vector_runner.elf"
fi

# A vector file the runners cannot read is refused with its line named.
printf 'cfg 4 1 0 0 3 1 1400 1800 2200 3600 30 30 30 30 30 30 30 30\n# comment\nframe 5aa5zz\n' \
    >"$work/bad.vec"
for side in host arm; do
    set +e
    if [ "$side" = host ]; then
        "$host_runner" "$work/bad.vec" "$work/bad_$side.out" 2>"$work/bad_$side.err"
    else
        "$here/run_qemu.sh" "$image" "$work/bad.vec" "$work/bad_$side.out" "$work/bad.counts" \
            "$limit" 2>"$work/bad_$side.err"
    fi
    rc=$?
    set -e
    if [ "$rc" -eq 124 ] || [ "$rc" -eq 127 ]; then
        cat "$work/bad_$side.err" >&2
        exit 1
    fi
    if [ "$rc" -eq 0 ] || ! grep -q '^vectors line 3: frame needs hex bytes' "$work/bad_$side.err"; then
        echo "FAIL: the $side runner did not refuse line 3 of a bad vector file (status $rc):" >&2
        cat "$work/bad_$side.err" >&2
        exit 1
    fi
done
echo "bad vector file refused by both builds: $(head -n 1 "$work/bad_host.err")"

FW_VECTOR_OUT="$work/tables.vec" "$recorder" --gtest_brief=1 >"$work/recorder.log" 2>&1 || {
    cat "$work/recorder.log" >&2
    echo "FAIL: the decision tests did not run cleanly while recording" >&2
    exit 1
}
"$gen" 20141 400 >"$work/random.vec"
cat "$work/tables.vec" "$work/random.vec" >"$work/all.vec"
steps=$(grep -c '^frame' "$work/all.vec")
tables=$(grep -c '^frame' "$work/tables.vec")

"$host_runner" "$work/all.vec" "$work/host.out"
set +e
"$here/run_qemu.sh" "$image" "$work/all.vec" "$work/arm.out" "$work/arm.counts" "$limit"
rc=$?
set -e
if [ "$rc" -ne 0 ]; then
    echo "FAIL: the Cortex-M0 runner failed (status $rc)" >&2
    exit 1
fi

lines=$(wc -l <"$work/host.out")
if [ "$lines" -ne "$steps" ] || [ "$steps" -lt 1000 ]; then
    echo "FAIL: $lines results for $steps steps" >&2
    exit 1
fi
if ! cmp -s "$work/host.out" "$work/arm.out"; then
    echo "FAIL: the Cortex-M0 build differs from the host build; first differences:" >&2
    diff "$work/host.out" "$work/arm.out" | head -n 8 >&2 || true
    exit 1
fi
echo "$steps steps ($tables from the decision tests), every output byte equal"
