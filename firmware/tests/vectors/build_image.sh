#!/usr/bin/env bash
# Builds the vector runner for the Cortex-M0 with the example image's
# compiler and flags: the module's pure part (decision, debounce, debug
# frame, records) unchanged, and the runner. Usage: build_image.sh OUTPUT_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fw=$(cd "$here/../.." && pwd)
out=${1:?output directory}
mkdir -p "$out"

CC=arm-none-eabi-gcc
if ! command -v "$CC" >/dev/null 2>&1; then
    echo "error: $CC not found (scripts/deps.sh installs gcc-arm-none-eabi)" >&2
    exit 1
fi

# The same flags as port/cortex-m0/build.sh.
flags=(-mcpu=cortex-m0 -mthumb -Os -std=c11 -Wall -Wextra -Werror
       -ffunction-sections -fdata-sections
       -I"$fw/inc" -I"$fw/hal" -I"$fw/hal/target" -I"$here")
sources=("$fw/src/tsc_decision.c" "$fw/src/tsc_step.c" "$fw/src/tsc_records.c"
         "$here/vector_runner.c" "$here/runner_qemu.c")

objs=()
for src in "${sources[@]}"; do
    obj="$out/$(basename "${src%.c}").o"
    "$CC" "${flags[@]}" -c "$src" -o "$obj"
    objs+=("$obj")
done
"$CC" -mcpu=cortex-m0 -mthumb -nostartfiles --specs=nano.specs -Wl,--gc-sections \
    -Wl,--fatal-warnings -T "$here/qemu_microbit.ld" -Wl,-Map="$out/vector_runner.map" \
    "${objs[@]}" -Wl,--start-group -lc -lgcc -Wl,--end-group -o "$out/vector_runner.elf"
