#!/usr/bin/env bash
# Configures and builds into build/ (BUILD_TYPE=Debug|Release, SANITIZE=1 for ASan+UBSan).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
type="${BUILD_TYPE:-Release}"
san=OFF; [ "${SANITIZE:-0}" = 1 ] && san=ON
dir="${BUILD_DIR:-build}"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DJC_SANITIZE="$san" >/dev/null
cmake --build "$dir" -j"$(nproc)"
