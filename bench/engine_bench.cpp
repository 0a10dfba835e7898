// Pacing of the battle script engine: 1,000 frames with a 5 ms pause after each, run on a
// worker on the real clock; the counter "ratio" is elapsed ÷ the sum of the pauses. Once with
// no connection (frames only built), once over a TCP connection to the stand-in; and a battle
// loop row with a per-battle hook and a heal before each battle (the shape of 岚朵币 farming).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <chrono>
#include <thread>

#include "battle/battle.h"
#include "battle/loop.h"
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
  jc::DeploymentConfig& c = jc::runtime().config;
  c.gatewayA = c.gatewayB = "127.0.0.1";
  c.port = standIn.ports().game;
  jc::sessionState().session.update([&](jc::Session& s) {
    s.uin = "12345678";
    s.uinHex = "00BC614E";
    s.angelKeyHex = jc::bytesToHex(scenario.effectiveAngelKey());
  });
  jc::connectGameServer(79);
  if (!jc::gameConnected()) {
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

// Five battles of 42 frames with 5 ms pauses, a VIP heal (100 ms) before each and a hook that
// runs before the heal; ratio = elapsed ÷ (script pauses + heal pauses).
void BM_LoopWithHooks(benchmark::State& state) {
  jc::clock().setReal();
  jc::resetRuntime();
  jc::declareShellWindows(jc::runtime().model);
  jc::runtime().exit = [](int) {};
  jc::installBattle(jc::runtime());
  jc::sessionState().session.update([](jc::Session& s) { s.uinHex = "00BC614E"; });
  constexpr int kBattles = 5;
  constexpr int64_t kHealMs = 100;
  jc::BattleLoop loop;
  loop.battleLimit = [] { return kBattles; };
  loop.heal = [] { return jc::HealChoice{}; };
  int hooks = 0;
  loop.beforeBattle = [&hooks](int) { ++hooks; };
  loop.status = [](int n) { return "第" + std::to_string(n) + "次"; };
  loop.script = jc::Script::parse("E(07,0002E6F8)·5 S·5 [K1:012E·5 C·5]×20");
  const int64_t pauses = kBattles * (loop.script.bind().fixedPauseMs() + kHealMs);
  double ratio = 0;
  for (auto _ : state) {
    std::thread([&] {
      const auto t0 = std::chrono::steady_clock::now();
      jc::runBattleLoop(loop);
      const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - t0;
      ratio = elapsed.count() / double(pauses);
    }).join();
  }
  state.counters["ratio"] = ratio;
  state.counters["hooks"] = hooks;
}

BENCHMARK(BM_EngineNoConnection)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineOverSocket)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopWithHooks)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
