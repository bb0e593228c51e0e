#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Configures and builds everything in build/ (Release, all cores).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# A compiler cache, where one is installed, makes a rebuild after a pull quick.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
cmake --build "$top/build" --parallel "$(nproc)"
