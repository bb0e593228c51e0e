# SPDX-License-Identifier: GPL-3.0-or-later
# Compiler, flags and link of the Cortex-M0 builds; sourced by build.sh and
# by the emulator's test image (tests/vectors/build_image.sh), so that both
# are built alike.

M0_CC=arm-none-eabi-gcc
M0_FLAGS=(-mcpu=cortex-m0 -mthumb -Os -std=c11 -Wall -Wextra -Werror
          -ffunction-sections -fdata-sections)

# m0_build OUT_DIR NAME LINKER_SCRIPT -I... -- SOURCES...
# Compiles every source into OUT_DIR and links OUT_DIR/NAME.elf (and
# NAME.map).
m0_build() {
    local out=$1 name=$2 script=$3
    shift 3
    local includes=()
    while [ "$1" != "--" ]; do includes+=("$1"); shift; done
    shift
    if ! command -v "$M0_CC" >/dev/null 2>&1; then
        echo "error: $M0_CC not found (scripts/deps.sh installs gcc-arm-none-eabi)" >&2
        return 1
    fi
    mkdir -p "$out"
    local objs=() src obj
    for src in "$@"; do
        obj="$out/$(basename "${src%.c}").o"
        "$M0_CC" "${M0_FLAGS[@]}" "${includes[@]}" -c "$src" -o "$obj"
        objs+=("$obj")
    done
    # The compiler turns copy and clear loops into memcpy/memset: newlib's
    # small C library supplies them, libgcc the division.
    "$M0_CC" -mcpu=cortex-m0 -mthumb -nostartfiles --specs=nano.specs -Wl,--gc-sections \
        -Wl,--fatal-warnings -T "$script" -Wl,-Map="$out/$name.map" \
        "${objs[@]}" -Wl,--start-group -lc -lgcc -Wl,--end-group -o "$out/$name.elf"
}
