#include "battle/loop.h"

#include "core/codec.h"
#include "core/frames.h"

#include <algorithm>
#include <mutex>

#include "core/session.h"
#include "session/connection.h"
#include "session/protocol_guard.h"
#include "shell/runtime.h"
#include "shell/stats_hook.h"

namespace jc {

namespace {

void heal(const BattleLoop& loop) {
  if (loop.heal) healByPolicy(loop.heal());
}

// A start check that said no: its text is the run's last message.
struct Refusal {
  std::string text;
};

// Runs `step` and turns whatever it throws into the text the status line shows, so a fault in
// one loop (a misnamed control, a bad conversion) ends that run, not the program.
std::string failureOf(const std::function<void()>& step) {
  try {
    step();
    return {};
  } catch (const Refusal& r) {
    return r.text;
  } catch (const ScriptError& e) {
    return std::string("战斗脚本错误:") + e.what();
  } catch (const std::exception& e) {
    return std::string("战斗出错:") + e.what();
  } catch (...) {
    return "战斗出错:未知错误";
  }
}

// Each control on its own: one that cannot be set leaves the others usable.
void restoreLoopControls(const BattleLoop& loop) {
  Form& main = mainForm();
  auto set = [&main](const std::string& c, bool on) { failureOf([&] { main.setEnabled(c, on); }); };
  for (const std::string& c : loop.inputs) set(c, true);
  if (!loop.startButton.empty()) set(loop.startButton, true);
  if (!loop.stopButton.empty() && loop.disableStopAtEnd) set(loop.stopButton, false);
}

// The loop as the statistics name it: its start button without the leading "开始".
std::string loopName(const BattleLoop& loop) {
  const std::string& b = loop.startButton;
  return b.rfind("开始", 0) == 0 && b.size() > 6 ? b.substr(6) : b;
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

int controlInt(const std::string& control) {
  return std::clamp(leadingInt(mainForm().text(control)), 0, kMaxEditNumber);
}

std::string oversizedNumber(const std::vector<std::string>& controls) {
  for (const std::string& c : controls)
    if (leadingInt(mainForm().text(c)) > kMaxEditNumber)
      return c + "数值过大(最大" + std::to_string(kMaxEditNumber) + "),请重新输入";
  return {};
}

bool numbersFit(const BattleLoop& loop) {
  const std::string refusal = oversizedNumber(loop.numbers);
  if (refusal.empty()) return true;
  setStatus(refusal);
  return false;
}

std::optional<Refused> skillRefusal(const std::string& skillCode) {
  if (isHexField(skillCode, 4)) return std::nullopt;
  return Refused{kNoSkillText};
}

std::optional<Refused> skillRefusal(const std::string& skillCode, const std::array<const char*, 4>& radios) {
  if (isHexField(skillCode, 4)) return std::nullopt;
  return Refused{anySkillTicked(radios) ? kNoSkillText : kNoSkillTickedText};
}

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
  const std::uint64_t tripsAtStart = protocolGuardTrips();
  auto guardStopped = [tripsAtStart] { return protocolGuardTrips() != tripsAtStart; };
  std::unique_lock<std::recursive_mutex> lock(battleLock(), std::defer_lock);
  if (loop.takeLock) lock.lock();
  const std::int64_t runStart = statrec::nowMs();

  int fought = 0;
  bool refusedStart = false;
  std::string failure = failureOf([&] {
    if (loop.controlsOnWorker) setLoopControls(loop, true);
    if (loop.atStart)
      if (const std::optional<Refused> no = loop.atStart()) {
        refusedStart = true;
        throw Refusal{no->status};
      }
    // After the start hook, which may have refreshed the session keys.
    const std::string uin = sessionState().session.read([](const Session& s) { return s.uinHex; });
    const int limit = loop.battleLimit ? loop.battleLimit() : -1;
    bool done = false;
    if (loop.counter) loop.counter->store(1);
    int unanswered = 0;  // battles in a row the server did not answer
    while (!done && !stopRequested(loop) && !guardStopped() && (limit < 0 || fought < limit)) {
      const int perCycle = loop.battlesPerCycle ? std::max(0, loop.battlesPerCycle()) : 1;
      if (loop.healAt == HealPoint::CycleStart) heal(loop);
      for (int i = 0; i < perCycle; ++i) {
        if (limit >= 0 && fought >= limit) {
          done = true;
          break;
        }
        const int n = fought + 1;
        if (loop.beforeBattle) loop.beforeBattle(n);
        if (loop.healAt == HealPoint::BeforeBattle) heal(loop);
        if (loop.counter) loop.counter->store(n);
        if (loop.status) setStatus(loop.status(n));
        BattleContext battle(loop, uin, n);
        const std::uint64_t repliesBefore = battleReplies.load();
        const std::uint64_t entriesBefore = battleEntriesSent.load();
        const std::int64_t battleStart = statrec::nowMs();
        if (loop.fight)
          loop.fight(battle);
        else
          battle.run(loop.script, loop.vars ? loop.vars() : ScriptVars{});
        ++fought;
        // A pass that sent no battle entry was no battle.
        if (battleEntriesSent.load() != entriesBefore) statrec::battleFought(loopName(loop), battleStart);
        // Only a live connection can tell: without one nothing is answered. A pass that sent no
        // battle entry was no battle and counts neither way.
        if (battleReplies.load() != repliesBefore || !gameConnected())
          unanswered = 0;
        else if (battleEntriesSent.load() != entriesBefore)
          ++unanswered;
        if (unanswered >= kMissingBattleReplies)
          protocolMismatch("连续" + std::to_string(unanswered) + "场战斗没有收到战斗回复");
        if (guardStopped()) {
          done = true;
          break;
        }
        if (loop.pollEachBattle && stopRequested(loop)) {
          done = true;
          break;
        }
      }
      if (loop.healAt == HealPoint::CycleEnd && !guardStopped()) heal(loop);
    }
  });

  if (loop.atEnd) {
    const std::string f = failureOf([&] { loop.atEnd(fought); });
    if (failure.empty()) failure = f;
  }
  std::string message = failure;
  if (guardStopped()) {
    message = kProtocolChangedText;  // the reason, not the usual closing words
  } else if (message.empty() && !refusedStart && loop.finalMessage) {
    const std::string f = failureOf([&] { message = loop.finalMessage(fought); });
    if (!f.empty()) message = f;
  }
  // The last word before the controls come back: a run started at once on their return
  // writes its own status, which this one must not overwrite.
  if (!message.empty()) failureOf([&] { setStatus(message); });
  if (!refusedStart) statrec::loopRun(loopName(loop), runStart, fought, message);
  restoreLoopControls(loop);
  if (loop.afterRestore) {
    const std::string f = failureOf([&] { loop.afterRestore(fought); });
    if (!f.empty()) failureOf([&] { setStatus(f); });
  }
  return fought;
}

void startBattleLoop(std::shared_ptr<const BattleLoop> loop) {
  if (loop->refuse && loop->refuse()) return;
  if (!numbersFit(*loop)) return;
  if (!loop->controlsOnWorker) setLoopControls(*loop, true);
  if (loop->onCallingThread)
    runBattleLoop(*loop);
  else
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
