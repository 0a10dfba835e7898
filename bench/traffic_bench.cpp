// The traffic record's cost on the connection's paths, and the inspector window opened on a
// full record. BM_TapReceivedFrame: one received backpack page (277 bytes) through the tap,
// as the dispatcher hands it over. BM_OpenWindowOnFullRecord: the window opened on 100,000
// entries: the time until all are listed, and "longest_pass_ms", the longest the GUI thread
// is kept from its window messages meanwhile (wall and CPU time; on a loaded machine the wall
// time also counts the time the thread waits for a core).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <ctime>
#include <fstream>

#include "support/memory.h"
#include "core/frames.h"
#include "session/traffic.h"
#include "shell/runtime.h"
#include "shell/windows.h"
#include "workbench/inspector.h"
#include "workbench/traffic_log.h"
#include "workbench/workbench.h"
#include "qt_main.h"

namespace {

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

const std::string kPage =
    jc::buildFrame("95270000000B0069", "00BC614E", "00000000", "00000115", std::string(554, '1'));

void BM_TapReceivedFrame(benchmark::State& state) {
  jc::traffic::start();
  for (auto _ : state) jc::tapFrame(jc::Direction::Received, kPage);
  jc::traffic::clear();
}
BENCHMARK(BM_TapReceivedFrame);

using jc::test::residentKb;

// Frames of 512 KB and of 45 bytes recorded in turn: the record's bytes and the process's
// resident memory after each round level off at the record's bounds (4 KB of a frame,
// 64 MB or 100,000 entries in all) instead of growing with the traffic.
void BM_RecordLevelsOffAtItsBound(benchmark::State& state) {
  jc::traffic::start();
  jc::traffic::clear();
  const std::string big = jc::buildFrame("95270000000B0069", "00BC614E", "00000000", "00080000", std::string(1u << 20, '1'));
  const std::string small = jc::backpackFrame("00BC614E");
  const long startKb = residentKb();
  long roundKb[4] = {0, 0, 0, 0};
  int round = 0;
  for (auto _ : state) {
    for (int i = 0; i < 400; ++i) jc::tapFrame(jc::Direction::Received, big);
    for (int i = 0; i < 50000; ++i) jc::tapFrame(jc::Direction::Sent, small);
    if (round < 4) roundKb[round] = residentKb() - startKb;
    ++round;
  }
  state.counters["kept_mb"] = double(jc::traffic::keptBytes()) / (1 << 20);
  for (int r = 0; r < 4; ++r) state.counters["growth_mb_after_round_" + std::to_string(r + 1)] = double(roundKb[r]) / 1024;
  jc::traffic::clear();
}
BENCHMARK(BM_RecordLevelsOffAtItsBound)->Iterations(8)->Unit(benchmark::kMillisecond);

void BM_OpenWindowOnFullRecord(benchmark::State& state) {
  jc::resetRuntime();
  jc::runtime().exit = [](int) {};
  jc::declareShellWindows(jc::runtime().model);
  jc::installWorkbench(jc::runtime());
  jc::installInspector(jc::runtime());
  jc::traffic::clear();
  const std::string small = jc::backpackFrame("00BC614E");
  for (std::size_t i = 0; i < jc::kTrafficCapacity; ++i)
    jc::tapFrame(i % 2 ? jc::Direction::Sent : jc::Direction::Received, i % 2 ? small : kPage);
  jc::Form& window = jc::runtime().model.form(jc::kInspectorForm);
  double longest = 0, longestCpu = 0;
  auto measured = [&](auto&& step) {
    QElapsedTimer pass;
    pass.start();
    const double cpu0 = threadCpuMs();
    step();
    longest = std::max(longest, double(pass.nsecsElapsed()) / 1e6);
    longestCpu = std::max(longestCpu, threadCpuMs() - cpu0);
  };
  for (auto _ : state) {
    measured([] { jc::runtime().events.dispatch({jc::kMainForm, "封包监视", jc::EventKind::Click}); });
    while (window.rowCount(jc::kInspectorList) < int(jc::kTrafficCapacity))
      measured([] { QCoreApplication::processEvents(); });
    state.PauseTiming();
    jc::runtime().events.dispatch({jc::kInspectorForm, "", jc::EventKind::Close});
    state.ResumeTiming();
  }
  state.counters["longest_pass_ms"] = longest;
  state.counters["longest_pass_cpu_ms"] = longestCpu;
  jc::traffic::clear();
}
BENCHMARK(BM_OpenWindowOnFullRecord)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return jc::bench::runWithQt(argc, argv); }
