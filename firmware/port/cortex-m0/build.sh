#!/usr/bin/env bash
# Builds the example Cortex-M0 image of the touch module and prints its
# flash and RAM use. Usage: build.sh OUTPUT_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fw=$(cd "$here/../.." && pwd)
out=${1:?output directory}
mkdir -p "$out"

CC=arm-none-eabi-gcc
SIZE=arm-none-eabi-size
if ! command -v "$CC" >/dev/null 2>&1; then
    echo "error: $CC not found (scripts/deps.sh installs gcc-arm-none-eabi)" >&2
    exit 1
fi

flags=(-mcpu=cortex-m0 -mthumb -Os -std=c11 -Wall -Wextra -Werror
       -ffunction-sections -fdata-sections
       -I"$fw/inc" -I"$fw/hal" -I"$fw/hal/target")
sources=("$fw"/src/*.c "$fw/port/tsc_lib_parameter.c" "$here/startup.c" "$here/main.c")

objs=()
for src in "${sources[@]}"; do
    obj="$out/$(basename "${src%.c}").o"
    "$CC" "${flags[@]}" -c "$src" -o "$obj"
    objs+=("$obj")
done
# The compiler turns copy and clear loops into memcpy/memset: newlib's
# small C library supplies them, libgcc the division.
"$CC" -mcpu=cortex-m0 -mthumb -nostartfiles --specs=nano.specs -Wl,--gc-sections \
    -Wl,--fatal-warnings -T "$here/nw6p040.ld" -Wl,-Map="$out/nw6p040_tsc.map" \
    "${objs[@]}" -Wl,--start-group -lc -lgcc -Wl,--end-group -o "$out/nw6p040_tsc.elf"

"$SIZE" "$out/nw6p040_tsc.elf"
read -r text data bss _ < <("$SIZE" "$out/nw6p040_tsc.elf" | tail -n 1)
echo "flash: $((text + data)) bytes of 65536, RAM: $((data + bss)) bytes of 8192 (plus stack)"
