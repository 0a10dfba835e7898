#!/usr/bin/env bash
# Builds everything and runs every test through ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
# Tests never touch the user's own settings, data or cache.
xdg="$(mktemp -d)"
trap 'rm -rf "$xdg"' EXIT
export XDG_CONFIG_HOME="$xdg/config" XDG_DATA_HOME="$xdg/data" XDG_CACHE_HOME="$xdg/cache"
if [ "${SANITIZE:-0}" = 1 ]; then
  # Chromium inside Qt WebEngine frees with a mismatched size (not our code), and the tests
  # keep replaced runtimes alive on purpose.
  export ASAN_OPTIONS="${ASAN_OPTIONS:-new_delete_type_mismatch=0:detect_leaks=0:halt_on_error=1}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
fi
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j2 --timeout 300
