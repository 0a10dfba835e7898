// Pacing of the battle script engine: 1,000 frames with a 5 ms pause after each, run on a
// worker on the real clock; the counter "ratio" is elapsed ÷ the sum of the pauses. Once with
// no connection (frames only built), once over a TCP connection to the stand-in. Then a whole
// loop whose battles each begin with a hook (fast levelling: heal, teleports and their pauses),
// started by its button and timed until its worker has ended.
#include <benchmark/benchmark.h>

#include "qt_main.h"
#include "standin_link.h"

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <thread>

#include "battle/battle.h"
#include "battle/script.h"
#include "core/codec.h"
#include "core/session.h"
#include "session/connection.h"
#include "shell/runtime.h"
#include "shell/windows.h"
#include "standin/standin.h"

namespace {

constexpr const char* kScript = "[C·5]×1000";

double runOnWorker() {
  const jc::BoundScript script = jc::Script::parse(kScript).bind();
  double ratio = 0;
  std::thread([&] {
    jc::ScriptRun how;
    how.uinHex = "00BC614E";
    const auto t0 = std::chrono::steady_clock::now();
    script.run(how);
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - t0;
    ratio = elapsed.count() / double(script.fixedPauseMs());
  }).join();
  return ratio;
}

void BM_EngineNoConnection(benchmark::State& state) {
  jc::clock().setReal();
  double ratio = 0;
  for (auto _ : state) ratio = runOnWorker();
  state.counters["ratio"] = ratio;
}

void BM_EngineOverSocket(benchmark::State& state) {
  jc::clock().setReal();
  jc::standin::Scenario scenario;
  scenario.checkKey = false;
  jc::standin::StandIn standIn(scenario);
  if (!standIn.start()) {
    state.SkipWithError("stand-in did not start");
    return;
  }
  jc::resetRuntime();
  jc::declareShellWindows(jc::runtime().model);
  jc::runtime().exit = [](int) {};
  if (!jc::bench::connectToStandIn(standIn, scenario)) {
    state.SkipWithError("no connection to the stand-in");
    return;
  }
  double ratio = 0;
  for (auto _ : state) ratio = runOnWorker();
  state.counters["ratio"] = ratio;
  standIn.waitForFrames(1001, std::chrono::seconds(5));
  state.counters["frames_received"] = double(standIn.framesReceived().size());
  jc::closeGameConnection();
}

void BM_LoopWithHooks(benchmark::State& state) {
  constexpr int kBattles = 2;
  constexpr int kInterval = 20;
  // Per battle: VIP heal 100, pauses 1100 and 1000 after the two teleports, eleven intervals.
  constexpr double kScriptedMs = kBattles * (100 + 1100 + 1000 + 11 * kInterval);
  jc::clock().setReal();
  jc::resetRuntime();
  jc::declareShellWindows(jc::runtime().model);
  jc::runtime().exit = [](int) {};
  jc::installBattle(jc::runtime());
  jc::sessionState().session.update([](jc::Session& s) { s.uinHex = "00BC614E"; });
  jc::Form& main = jc::mainForm();
  main.setText("小怪速升间隔", std::to_string(kInterval));
  std::atomic<int> entered{0};
  jc::setSendObserver([&](std::string_view hex) {
    if (hex.starts_with("95270000000B0001") && ++entered == kBattles) jc::mainForm().setEnabled("停止小怪速升", false);
  });
  double ratio = 0;
  for (auto _ : state) {
    entered = 0;
    const auto t0 = std::chrono::steady_clock::now();
    jc::runtime().events.dispatch(jc::Event{jc::kMainForm, "开始小怪速升", jc::EventKind::Click});
    while (jc::runningWorkers() > 0 || main.enabled("停止小怪速升")) std::this_thread::sleep_for(std::chrono::microseconds(200));
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - t0;
    ratio = elapsed.count() / kScriptedMs;
  }
  jc::setSendObserver({});
  state.counters["ratio"] = ratio;
  state.counters["battles"] = entered.load();
}

BENCHMARK(BM_EngineNoConnection)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineOverSocket)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopWithHooks)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return jc::bench::runWithQt(argc, argv); }
