// Pause accuracy: 1,000 pauses of 5 ms on the GUI thread and on a worker; the counter
// "ratio" is elapsed ÷ requested.
#include <benchmark/benchmark.h>

#include "qt_main.h"

#include <QCoreApplication>
#include <chrono>
#include <thread>

#include "shell/clock.h"

namespace {

constexpr int kPauses = 1000;
// 1,000 × 5 ms = 5,000 ms requested per run.
constexpr int kMs = 5;

double runPauses() {
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kPauses; ++i) jc::delayMs(kMs);
  std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - t0;
  // For example, 5,600 ms elapsed gives 5,600 ÷ 5,000 = 1.12. Values above 1 mean the pauses
  // overshoot.
  return elapsed.count() / (kPauses * kMs);
}

void BM_DelayGuiThread(benchmark::State& state) {
  double ratio = 0;
  for (auto _ : state) ratio = runPauses();
  state.counters["ratio"] = ratio;
}

void BM_DelayWorker(benchmark::State& state) {
  double ratio = 0;
  // Each iteration uses a fresh thread, and join completes before ratio is read, so the write is
  // visible here.
  for (auto _ : state) std::thread([&] { ratio = runPauses(); }).join();
  state.counters["ratio"] = ratio;
}

// One iteration, since a single run already takes about five seconds.
BENCHMARK(BM_DelayGuiThread)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DelayWorker)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return jc::bench::runWithQt(argc, argv); }
