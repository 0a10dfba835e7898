#!/usr/bin/env bash
# Builds the fuzz targets with Clang (ASan + UBSan + libFuzzer) into build-fuzz/ and runs each
# one for up to SECONDS (default 3600) or 10^7 inputs, starting from corpora the stand-in
# generates, FUZZ_PARALLEL (default: the number of cores) at a time. Prints the inputs run per
# target; exits 1 if any target crashed (the input is kept in build-fuzz/crashes/).
#   scripts/fuzz.sh [SECONDS]          FUZZ_TARGETS="pets text" to run only some
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-3600}"
runs="${FUZZ_RUNS:-10000000}"
dir="${FUZZ_DIR:-build-fuzz}"

bash scripts/deps.sh
# The build runs a tool built with the sanitizers; the program keeps replaced runtimes alive
# on purpose, so leaks are not faults here (nor for libFuzzer, which would otherwise run every
# input that keeps memory a second time to look for them).
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
export QT_QPA_PLATFORM=offscreen
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DJC_FUZZ=ON -DJC_BUILD_GUI=OFF -DJC_BUILD_TESTS=OFF -DJC_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" --target fuzzers -j"$(nproc)"

rm -rf "$dir/seeds"
"$dir/bin/fuzz_seeds" "$dir/seeds" "$dir/bin/霁川题库.txt"
cp scripts/*.drive "$dir/seeds/driver_script/"

targets="${FUZZ_TARGETS:-$(sed -n 's/^fuzz_//p' "$dir/fuzzers.txt")}"
parallel="${FUZZ_PARALLEL:-$(nproc)}"
mkdir -p "$dir/crashes" "$dir/logs"
rm -f "$dir"/logs/*.rc

run_one() {
  local t=$1 log="$dir/logs/$1.log" rc=0
  mkdir -p "$dir/corpus/$t"
  "$dir/bin/fuzz_$t" -runs="$runs" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -detect_leaks=0 \
    -print_final_stats=1 -artifact_prefix="$dir/crashes/$t-" \
    "$dir/corpus/$t" "$dir/seeds/$t" >"$log" 2>&1 || rc=$?
  echo "$rc" >"$dir/logs/$t.rc"
}

echo "fuzzing each target up to ${seconds}s or $runs inputs, $parallel at a time"
running=0
for t in $targets; do
  if [ "$running" -ge "$parallel" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_one "$t" &
  running=$((running + 1))
done
wait || true

failed=()
for t in $targets; do
  rc=$(cat "$dir/logs/$t.rc" 2>/dev/null || echo 1)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/logs/$t.log" | tail -1)
  printf '%-16s inputs run: %-10s exit: %s\n' "$t" "${execs:-?}" "$rc"
  if [ "$rc" -ne 0 ]; then
    failed+=("$t")
    grep -E 'ERROR|check failed|runtime error|Test unit written' "$dir/logs/$t.log" | head -5 | sed 's/^/    /'
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "crashed: ${failed[*]} (logs in $dir/logs, inputs in $dir/crashes)"
  exit 1
fi
echo "no crashes"
