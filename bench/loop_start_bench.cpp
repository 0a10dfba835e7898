// How soon every battle loop answers its start button: from the click to the first thing the
// player can see (its start button off, a status text or a frame on its way), on the real
// clock. The counter "worst_ms" is the slowest loop; each loop also gets its own counter.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <thread>

#include "battle/battle.h"
#include "core/pets.h"
#include "core/session.h"
#include "session/connection.h"
#include "shell/runtime.h"
#include "shell/windows.h"
#include "qt_main.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Start {
  const char* button;
  const char* stop;  // empty: the loop ends by itself
};

constexpr Start kLoops[] = {
    {"开始刷级", "停止刷级"},         {"开始小怪速升", "停止小怪速升"}, {"开始刷BOSS", "停止刷BOSS"},
    {"开始刷物", "停止刷物"},         {"开始多元刷物", "停止多元刷物"}, {"开始刷岚朵币", "停止刷岚朵币"},
    {"开始刷勇者BOSS", "停止刷勇者BOSS"}, {"开始宠物代刷", "停止宠物代刷"}, {"开始超级代刷", "停止超级代刷"},
    {"经验", ""},                     {"冒险", ""},                     {"暗黑_开始", ""},
};

void setUp() {
  jc::resetRuntime();
  jc::runtime().exit = [](int) {};
  jc::declareShellWindows(jc::runtime().model);
  jc::installBattle(jc::runtime());
  jc::sessionState().session.update([](jc::Session& s) {
    s.uin = "12345678";
    s.uinHex = "00BC614E";
  });
  jc::PetBag bag;
  bag.hasSlots = true;
  bag.count = 2;
  bag.slot(1)->number = "001";
  bag.slot(1)->skillIds = {"01B7", "012E", "0022", "0200"};
  bag.slot(2)->number = "002";
  jc::petState().bag.set(bag);
  jc::mainForm().setChecked("一号技能", true);
  jc::mainForm().setChecked("技能1", true);
  jc::mainForm().setText("暗黑_2", "1");  // no floors: the run on the GUI thread ends at once
}

// Milliseconds from the click to the loop's first visible effect.
double reaction(const Start& loop) {
  jc::clock().setReal();
  std::atomic<int64_t> first{0};
  auto seen = [&first] {
    int64_t expected = 0;
    first.compare_exchange_strong(expected, Clock::now().time_since_epoch().count());
  };
  jc::Form& main = jc::mainForm();
  const int listener = main.subscribe([&](const std::string&, const std::string& control) {
    if (control == "状态条1" || (control == loop.button && !main.enabled(loop.button))) seen();
  });
  jc::setSendObserver([&](std::string_view) { seen(); });
  const auto t0 = Clock::now();
  jc::runtime().events.dispatch({jc::kMainForm, loop.button, jc::EventKind::Click});
  while (first == 0 && Clock::now() - t0 < std::chrono::seconds(2)) QCoreApplication::processEvents();
  const double ms = first == 0 ? 2000.0
                               : std::chrono::duration<double, std::milli>(
                                     Clock::time_point(Clock::duration(first.load())) - t0)
                                     .count();
  main.unsubscribe(listener);
  jc::setSendObserver({});
  // Let the run end quickly: no more real pauses, and the stop request where there is one.
  jc::clock().setVirtual();
  if (*loop.stop) jc::runtime().events.dispatch({jc::kMainForm, loop.stop, jc::EventKind::Click});
  while (jc::runningWorkers() > 0) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return ms;
}

void BM_LoopStartReaction(benchmark::State& state) {
  double worst = 0;
  for (auto _ : state) {
    for (const Start& loop : kLoops) {
      setUp();
      const double ms = reaction(loop);
      state.counters[loop.button] = ms;
      worst = std::max(worst, ms);
    }
  }
  state.counters["worst_ms"] = worst;
}

BENCHMARK(BM_LoopStartReaction)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return jc::bench::runWithQt(argc, argv); }
