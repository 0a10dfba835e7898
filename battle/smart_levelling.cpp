/*
 * Builds the smart-levelling battle loop and wires it to the page's start and stop buttons.
 * installSmartLevelling parses the three scripts, declares the page and binds the click and change
 * handlers. Each start click builds a fresh BattleLoop, rejects the run if its number fields do
 * not fit, runs the refresh script on the calling thread, zeroes the shared counter and hands the
 * loop to a worker. Inside the run, atStart fills a RunValues that fight reads on every battle, so
 * skill and battle id stay fixed for the whole run.
 */
#include "battle/smart_levelling.h"

#include <memory>

#include "battle/heals.h"
#include "battle/loop.h"
#include "core/codec.h"
#include "core/frames.h"
#include "core/session.h"
#include "shell/runtime.h"

namespace jc {

namespace {

// Control names used by the declarations, the loop fields and the handlers alike, so a rename must
// stay in step across all three.
constexpr const char* kStart = "开始刷级";
constexpr const char* kStop = "停止刷级";
constexpr const char* kUses = "单个技能";
constexpr const char* kCycle = "战斗回血";
constexpr const char* kProxy = "智能代刷";
constexpr const char* kInterval = "智能间隔";
constexpr const char* kCustom = "自定义对战";
constexpr const char* kBattleId = "对战编号";

constexpr const char* kHelp =
    "选中自动读取宠物编号,手动战斗一次,战斗完成后设置好次数设置,选好技能，点击开始即可刷级\r\n"
    "如果你知道怪物编号,可以使用自定义编号刷级。战斗几次回血是与怪物战斗几次回一次血,根据个人设置,"
    "使用几次技能是,打一个怪物使用的技能次数,这个也根据个人设置\r\n默认全局回血";

// The skill and the battle id are read once per run, after the lock.
struct RunValues {
  // Shared through a shared_ptr by atStart, which writes it, and fight, which reads it.
  std::string skill;
  std::string id;
};

// Parsed when the page is installed, so a fault stops the program at start-up.
struct SmartScripts {
  Script plain = Script::parse(kSmartScript);
  Script proxy = Script::parse(kSmartProxyScript);
  Script refresh = Script::parse("R·300");
};

// A function-local static, built once on first call; installSmartLevelling calls it first so
// parsing happens at install time.
const SmartScripts& scripts() {
  static const SmartScripts s;
  return s;
}

// Called on every start, so each run gets its own loop and RunValues. The script references point
// into the static in scripts() and stay valid for the program's life.
std::shared_ptr<const BattleLoop> smartLoop() {
  const Script& plain = scripts().plain;
  const Script& proxy = scripts().proxy;

  auto values = std::make_shared<RunValues>();
  auto loop = std::make_shared<BattleLoop>();
  loop->startButton = kStart;
  loop->stopButton = kStop;
  loop->inputs = {kCustom, kInterval, kCycle, kUses};
  // Only these three are checked by numbersFit; kCustom is listed as an input but not as a number.
  loop->numbers = {kUses, kCycle, kInterval};
  loop->controlsOnWorker = false;
  loop->intervalControl = kInterval;
  // Reads the box each time the loop asks, not once at start.
  loop->battlesPerCycle = [] { return controlInt(kCycle); };
  loop->healAt = HealPoint::CycleEnd;
  loop->heal = [] {
    return HealChoice{true, true, mainForm().checked(kProxy) ? 2 : 1};
  };
  loop->counter = &smartBattleCounter();
  // For n = 3 this gives "正在第3次智能刷怪中....".
  loop->status = [](int n) { return "正在第" + std::to_string(n) + "次智能刷怪中...."; };
  loop->atStart = [values]() -> std::optional<Refused> {
    values->skill = chosenSkillCode();
    values->id = smartBattleId(mainForm().text(kBattleId));
    return skillRefusal(values->skill);
  };
  // The proxy box and the uses count are read on every battle, so changing them mid-run takes
  // effect on the next battle; id and skill do not change until the next start.
  loop->fight = [values, &plain, &proxy](BattleContext& battle) {
    battle.run(mainForm().checked(kProxy) ? proxy : plain,
               {{"id", values->id}, {"skill", values->skill}, {"uses", std::to_string(controlInt(kUses))}});
  };
  loop->finalMessage = [](int) { return std::string("智能刷级已经停止..."); };
  return loop;
}

}  // namespace

std::atomic<int>& smartBattleCounter() {
  static std::atomic<int> counter{0};
  return counter;
}

// For "42", convertRadix gives "2A", which is 2 digits, so the result is "0000" + "002A" =
// "0000002A". For "70000", the hex is "11170", 5 digits, padded to "00011170". Empty hex, or more
// than 8 digits, gives "00000000".
std::string smartBattleId(const std::string& caption) {
  const std::string hex = convertRadix(caption, 10, 16);
  if (hex.empty() || hex.size() > 8) return "00000000";
  return hex.size() <= 4 ? "0000" + padZeros(hex, 4) : padZeros(hex, 8);
}

void startSmartLevelling() {
  auto loop = smartLoop();
  // A failed check leaves the controls, the counter and any running worker untouched.
  if (!numbersFit(*loop)) return;
  setLoopControls(*loop, true);
  ScriptRun how;
  how.uinHex = sessionState().session.read([](const Session& s) { return s.uinHex; });
  // Runs synchronously on the clicking thread with the session's uinHex, before any worker exists.
  scripts().refresh.bind().run(how);
  // Reset here, not once the worker holds the battle lock: a reader waiting for this run's
  // battles would otherwise see the last run's count while another loop holds the lock.
  smartBattleCounter() = 0;
  startWorker([loop] { runBattleLoop(*loop); });
}

void stopSmartLevelling() { requestStop(kStop, "正在停止智能刷怪...请稍后..."); }

void installSmartLevelling(Runtime& rt) {
  scripts();
  Form& main = rt.model.form(kMainForm);
  const std::string page = pageName("高级选择夹2", "智能刷级");
  const std::string bossPage = pageName("高级选择夹2", "刷BOSS");
  main.declare({
      {"技能设置", Kind::Group, page, "技能设置"},
      {"一号技能", Kind::Radio, "技能设置", "一号技能"},
      {"二号技能", Kind::Radio, "技能设置", "二号技能"},
      {"三号技能", Kind::Radio, "技能设置", "三号技能"},
      {"四号技能", Kind::Radio, "技能设置", "四号技能"},
      {"刷级设置", Kind::Group, page, "刷级设置"},
      // Each box sits in the gap of its caption: "技能使用 [1] 次".
      {"单个技能标签", Kind::Label, "刷级设置", "技能使用       次"},
      {.name = kUses, .kind = Kind::Edit, .parent = "刷级设置", .text = "1", .inCaption = "单个技能标签"},
      {"战斗回血标签", Kind::Label, "刷级设置", "战斗       次回血"},
      {.name = kCycle, .kind = Kind::Edit, .parent = "刷级设置", .text = "1", .inCaption = "战斗回血标签"},
      {kProxy, Kind::CheckBox, "刷级设置", "开启代刷模式"},
      {"智能间隔标签", Kind::Label, "刷级设置", "间隔       毫秒"},
      {.name = kInterval, .kind = Kind::Edit, .parent = "刷级设置", .text = "1400", .inCaption = "智能间隔标签"},
      {"是否自定义对战", Kind::CheckBox, "刷级设置", "自定义编号："},
      {kCustom, Kind::Edit, "刷级设置", ""},
      {"对战编号标签", Kind::Label, "刷级设置", "当前对战编号："},
      {kBattleId, Kind::Label, "刷级设置", "待读取"},
      {kStart, Kind::Button, page, "开始刷怪"},
      {kStop, Kind::Button, page, "停止刷怪", {}, {}, {}, false, false},
      {"智能说明", Kind::Button, page, "说明"},
      // Boss farming's skill choice; the backpack parser writes pet 1's skills into them.
      {"BOSS技能设置", Kind::Group, bossPage, "技能设置"},
      {"技能1", Kind::Radio, "BOSS技能设置", "技能1"},
      {"技能2", Kind::Radio, "BOSS技能设置", "技能2"},
      {"技能3", Kind::Radio, "BOSS技能设置", "技能3"},
      {"技能4", Kind::Radio, "BOSS技能设置", "技能4"},
  });

  rt.events.on(kMainForm, kStart, EventKind::Click, [](const Event&) { startSmartLevelling(); });
  rt.events.on(kMainForm, kStop, EventKind::Click, [](const Event&) { stopSmartLevelling(); });
  // Copies the custom number into the label that atStart reads, so it applies from the next start.
  // The label's initial "待读取" is not decimal and yields "00000000".
  rt.events.on(kMainForm, kCustom, EventKind::Change,
               [](const Event&) { mainForm().setText(kBattleId, mainForm().text(kCustom)); });
  rt.events.on(kMainForm, "智能说明", EventKind::Click,
               [](const Event&) { messageBox(kHelp, "智能刷级说明"); });
}

}  // namespace jc
