#include "battle/loop.h"

#include "core/codec.h"

#include <algorithm>
#include <mutex>

#include "core/session.h"
#include "shell/runtime.h"

namespace jc {

namespace {

void heal(const BattleLoop& loop) {
  if (loop.heal) healByPolicy(loop.heal());
}

}  // namespace

BattleContext::BattleContext(const BattleLoop& loop, std::string uinHex, int number)
    : loop_(loop), uinHex_(std::move(uinHex)), number_(number) {}

int64_t BattleContext::interval() const {
  return loop_.intervalControl.empty() ? 0 : controlInt(loop_.intervalControl);
}

void BattleContext::run(const Script& script, const ScriptVars& vars) const {
  ScriptRun how;
  how.uinHex = uinHex_;
  how.interval = [this] { return interval(); };
  script.bind(vars).run(how);
}

int controlInt(const std::string& control) { return leadingInt(mainForm().text(control)); }

bool stopRequested(const BattleLoop& loop) {
  return !loop.stopButton.empty() && !mainForm().enabled(loop.stopButton);
}

void setLoopControls(const BattleLoop& loop, bool running) {
  Form& main = mainForm();
  for (const std::string& c : loop.inputs) main.setEnabled(c, !running);
  if (!loop.startButton.empty()) main.setEnabled(loop.startButton, !running);
  if (!loop.stopButton.empty() && (running || loop.disableStopAtEnd))
    main.setEnabled(loop.stopButton, running);
}

int runBattleLoop(const BattleLoop& loop) {
  std::unique_lock<std::recursive_mutex> lock(battleLock(), std::defer_lock);
  if (loop.takeLock) lock.lock();
  if (loop.controlsOnWorker) setLoopControls(loop, true);

  const std::string uin = sessionState().session.read([](const Session& s) { return s.uinHex; });
  int fought = 0;
  std::string failure;
  try {
    if (loop.atStart) failure = loop.atStart();
    const int limit = loop.battleLimit ? loop.battleLimit() : -1;
    bool done = !failure.empty();
    if (!done && loop.counter) loop.counter->store(1);
    while (!done && !stopRequested(loop) && (limit < 0 || fought < limit)) {
      const int perCycle = loop.battlesPerCycle ? std::max(0, loop.battlesPerCycle()) : 1;
      if (loop.healAt == HealPoint::CycleStart) heal(loop);
      for (int i = 0; i < perCycle; ++i) {
        if (limit >= 0 && fought >= limit) {
          done = true;
          break;
        }
        if (loop.healAt == HealPoint::BeforeBattle) heal(loop);
        const int n = fought + 1;
        if (loop.counter) loop.counter->store(n);
        if (loop.status) setStatus(loop.status(n));
        BattleContext battle(loop, uin, n);
        if (loop.fight)
          loop.fight(battle);
        else
          battle.run(loop.script, loop.vars ? loop.vars() : ScriptVars{});
        ++fought;
        if (loop.pollEachBattle && stopRequested(loop)) {
          done = true;
          break;
        }
      }
      if (loop.healAt == HealPoint::CycleEnd) heal(loop);
    }
  } catch (const ScriptError& e) {
    failure = std::string("战斗脚本错误:") + e.what();
  }

  if (loop.atEnd) loop.atEnd(fought);
  setLoopControls(loop, false);
  if (!failure.empty())
    setStatus(failure);
  else if (loop.finalMessage)
    setStatus(loop.finalMessage(fought));
  return fought;
}

void startBattleLoop(std::shared_ptr<const BattleLoop> loop) {
  if (!loop->controlsOnWorker) setLoopControls(*loop, true);
  startWorker([loop] { runBattleLoop(*loop); });
}

void requestStop(const std::string& stopButton, const std::string& message) {
  setStatus(message);
  mainForm().setEnabled(stopButton, false);
}

void bindBattleLoop(Runtime& rt, const std::string& startButton, const std::string& stopButton,
                    const std::string& stopMessage, std::function<std::shared_ptr<const BattleLoop>()> make) {
  rt.events.on(kMainForm, startButton, EventKind::Click, [make](const Event&) { startBattleLoop(make()); });
  if (!stopButton.empty())
    rt.events.on(kMainForm, stopButton, EventKind::Click,
                 [stopButton, stopMessage](const Event&) { requestStop(stopButton, stopMessage); });
}

}  // namespace jc
