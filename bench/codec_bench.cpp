// Hex codec throughput on a received-chunk-sized workload scaled to 1 MiB, next to memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

#include "core/codec.h"

namespace {

// 1 << 20 = 1,048,576 bytes.
constexpr std::size_t kSize = 1 << 20;

std::string randomBytes(std::size_t n) {
  // A fixed seed gives every run the same input bytes.
  std::mt19937 rng(42);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

void BM_BytesToHex(benchmark::State& state) {
  const std::string bytes = randomBytes(kSize);
  for (auto _ : state) {
    std::string hex = jc::bytesToHex(bytes);
    benchmark::DoNotOptimize(hex.data());
  }
  // Counts the raw input bytes, so the rate is comparable with the other two benchmarks.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
}

void BM_HexToBytes(benchmark::State& state) {
  const std::string hex = jc::bytesToHex(randomBytes(kSize));
  for (auto _ : state) {
    std::string bytes = jc::hexToBytes(hex);
    benchmark::DoNotOptimize(bytes.data());
  }
  // Counted in bytes produced, the same 1 MiB as the other two.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
}

void BM_Memcpy(benchmark::State& state) {
  const std::string src = randomBytes(kSize);
  std::string dst(kSize, '\0');
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), kSize);
    benchmark::DoNotOptimize(dst.data());
    // Makes the compiler treat the copied memory as observed, so the memcpy is not dropped.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
}

BENCHMARK(BM_BytesToHex);
BENCHMARK(BM_HexToBytes);
BENCHMARK(BM_Memcpy);

}  // namespace

BENCHMARK_MAIN();
