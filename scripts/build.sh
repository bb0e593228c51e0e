#!/usr/bin/env bash
# Configures and builds everything in build/ (Release, all cores).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$top/build" --parallel "$(nproc)"
