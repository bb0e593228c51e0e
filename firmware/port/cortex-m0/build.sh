#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the example Cortex-M0 image of the touch module and prints its
# flash and RAM use. Usage: build.sh OUTPUT_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fw=$(cd "$here/../.." && pwd)
out=${1:?output directory}
# shellcheck source=m0_build.sh
. "$here/m0_build.sh"

SIZE=arm-none-eabi-size
m0_build "$out" nw6p040_tsc "$here/nw6p040.ld" -I"$fw/inc" -I"$fw/hal" -I"$fw/hal/target" -- \
    "$fw"/src/*.c "$fw/port/tsc_lib_parameter.c" "$here/startup.c" "$here/main.c"

"$SIZE" "$out/nw6p040_tsc.elf"
read -r text data bss _ < <("$SIZE" "$out/nw6p040_tsc.elf" | tail -n 1)
echo "flash: $((text + data)) bytes of 65536, RAM: $((data + bss)) bytes of 8192 (plus stack)"
