#pragma once
// The common shape of every battle loop: battle lock, inputs off and stop on, battles until
// the stop request or a count, heals by the global policy at fixed points, one status line per
// battle, a final message, inputs back on, lock released. A loop is a row of this struct.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "battle/heals.h"
#include "battle/script.h"

namespace jc {

struct Runtime;

enum class HealPoint {
  None,
  BeforeBattle,  // before every battle
  CycleStart,    // once before each cycle of battles
  CycleEnd,      // once after each cycle, also when a stop cut it short
};

class BattleContext;

// A start that a loop's own check turned down; `status` may be empty (the check said so in a
// message box).
struct Refused {
  std::string status;
};

struct BattleLoop {
  // Controls.
  std::string startButton;
  std::string stopButton;              // empty: no stop button
  std::vector<std::string> inputs;     // disabled with the start button while it runs
  bool controlsOnWorker = true;        // false: the start handler switches them (startBattleLoop)
  bool disableStopAtEnd = true;
  bool takeLock = true;
  bool onCallingThread = false;        // true: the start handler runs it itself, no worker
  std::string intervalControl;         // what "/" waits: its integer, read at each use
  // Count and interval boxes: one holding a number above kMaxEditNumber refuses the start.
  std::vector<std::string> numbers;

  // Battles.
  std::function<int()> battleLimit;      // null or negative: until stopped
  std::function<int()> battlesPerCycle;  // null: 1
  HealPoint healAt = HealPoint::BeforeBattle;
  std::function<HealChoice()> heal;      // null: no heal
  bool pollEachBattle = true;            // false: the stop request is seen at cycle ends only
  std::atomic<int>* counter = nullptr;   // 1 when the battles begin, then each battle's number
  std::function<std::string(int n)> status;  // status line of battle n (1, 2, ...)
  // One battle. Default: `script` with `vars()`.
  std::function<void(BattleContext&)> fight;
  Script script;
  std::function<ScriptVars()> vars;

  // Checked by the start handler on the GUI thread before anything changes; true refuses the
  // start (the check shows its own message box or status text).
  std::function<bool()> refuse;
  // Run once after the lock and the controls; a refusal ends the run before any battle, its
  // text (when not empty) on the status line. The frames' uin is read after it.
  std::function<std::optional<Refused>()> atStart;
  // Before the heal and the status line of battle n.
  std::function<void(int n)> beforeBattle;
  std::function<void(int fought)> atEnd;  // before the controls come back
  std::function<std::string(int fought)> finalMessage;
  std::function<void(int fought)> afterRestore;  // once the controls are back, lock still held
};

// What a battle's code uses.
class BattleContext {
 public:
  BattleContext(const BattleLoop& loop, std::string uinHex, int number);
  int number() const { return number_; }
  const std::string& uinHex() const { return uinHex_; }
  // The loop's interval now.
  int64_t interval() const;
  // Binds and runs; a binding error throws ScriptError before anything is sent.
  void run(const Script& script, const ScriptVars& vars = {}) const;

 private:
  const BattleLoop& loop_;
  std::string uinHex_;
  int number_;
};

// The largest count or pause (ms) a loop takes from an edit box, the notation's own bound.
inline constexpr int kMaxEditNumber = int(kMaxScriptNumber);

// Every count and interval a loop reads from an edit box comes through here: the integer the
// text starts with (non-numeric text 0), a negative number as 0, and never above
// kMaxEditNumber.
int controlInt(const std::string& control);
// The text refusing a start when one of `controls` holds a number above kMaxEditNumber;
// empty when all of them fit.
std::string oversizedNumber(const std::vector<std::string>& controls);
// Start check of a loop's `numbers`: false, with the refusal on the status line and nothing
// changed or sent, when one is too large.
bool numbersFit(const BattleLoop& loop);

// The start check of every loop that splices a chosen skill into its frames: a code that is
// not four hex digits would make a frame shorter than its length field.
inline constexpr const char* kNoSkillText = "首选宠物没有所选的技能,请先读取宠物信息";
inline constexpr const char* kNoSkillTickedText = "请先在技能设置中选择要使用的技能";
std::optional<Refused> skillRefusal(const std::string& skillCode);
// For a group of radios with no fallback slot: with none ticked the player chose nothing and
// is told so, instead of the pet being blamed.
std::optional<Refused> skillRefusal(const std::string& skillCode, const std::array<const char*, 4>& radios);

// True once the loop's stop button has been disabled by its own click.
bool stopRequested(const BattleLoop& loop);

// The whole run on the calling thread; returns the number of battles fought. A ScriptError
// from a battle ends the run with the error on the status line, after the controls are back.
int runBattleLoop(const BattleLoop& loop);

// Running: inputs and start button off, stop button on. Not running: the reverse (the stop
// button stays as it is unless `disableStopAtEnd`).
void setLoopControls(const BattleLoop& loop, bool running);

// Start handler: checks the loop's numbers; when the loop's controls switch in the handler,
// switches them; then runs the loop on a worker, or on the calling thread when the row says so
// (a GUI-thread loop: its pauses keep the window's events running).
void startBattleLoop(std::shared_ptr<const BattleLoop> loop);

// Stop handler: shows `message` and disables the stop button.
void requestStop(const std::string& stopButton, const std::string& message);

// Binds a loop's buttons: a click on `startButton` builds the row with `make` (which reads the
// loop's controls) and starts it; a click on `stopButton` requests the stop with `stopMessage`.
void bindBattleLoop(Runtime& rt, const std::string& startButton, const std::string& stopButton,
                    const std::string& stopMessage, std::function<std::shared_ptr<const BattleLoop>()> make);

}  // namespace jc
