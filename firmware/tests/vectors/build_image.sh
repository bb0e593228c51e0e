#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the vector runner for the Cortex-M0 with the example image's
# compiler and flags: the module's pure part (decision, debounce, debug
# frame, records) unchanged, and the runner. Usage: build_image.sh OUTPUT_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fw=$(cd "$here/../.." && pwd)
out=${1:?output directory}
# shellcheck source=../../port/cortex-m0/m0_build.sh
. "$fw/port/cortex-m0/m0_build.sh"

m0_build "$out" vector_runner "$here/qemu_microbit.ld" \
    -I"$fw/inc" -I"$fw/src" -I"$fw/hal" -I"$fw/hal/target" -I"$fw/port/cortex-m0" -I"$here" -- \
    "$fw/src/tsc_decision.c" "$fw/src/tsc_step.c" "$fw/src/tsc_records.c" \
    "$here/vector_runner.c" "$here/runner_qemu.c"
