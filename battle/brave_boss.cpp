/*
 * Builds the 勇者BOSS page: a list of eighteen brave bosses, a fight count and an interval. Each
 * boss's script text is its enter-battle step with its id, followed by that boss's own fight
 * sequence. All eighteen texts are parsed once, at install, into a static array indexed like the
 * list. On start, bindBattleLoop gets its loop from braveLoop. braveLoop picks the list entry,
 * reuses its parsed script, captures its status text and limits the run to the typed count.
 */
#include "battle/brave_boss.h"

#include <algorithm>
#include <array>
#include <memory>

#include "battle/heals.h"
#include "battle/loop.h"
#include "shell/runtime.h"

namespace jc {

namespace {

constexpr const char* kStart = "开始刷勇者BOSS";
constexpr const char* kStop = "停止刷勇者BOSS";
constexpr const char* kList = "勇者boss";
constexpr const char* kCount = "勇者次数";
constexpr const char* kInterval = "勇者间隔";

struct Boss {
  const char* item;
  // Example: battle 3 against 赫拉 shows "正在第3次刷赫拉中...".
  const char* status;  // "正在第" + i + this
  const char* id;      // enter-battle kind 07
  const char* fight;   // after "E(07,id)/ S/ "
};

// The array's size is kBraveBosses, so more entries than that do not compile. The order must match
// the list items and the indexes of scripts(), both of which are built from this array.
const std::array<Boss, kBraveBosses> kBosses = {{
    {"赫拉(精力之果×5)", "次刷赫拉中...", "0002E6F8", "K1:012E/ C/ K1:012E"},
    {"塞壬(速度之果×5)", "次刷塞壬中...", "0002E75C", "K1:01F9/ C/ K1:01F9"},
    {"伏尔坎(防御之果×5)", "次刷伏尔坎中...", "0002E7C0", "K1:0200/ C/ K1:0200·500 C·500 K1:0200"},
    {"图瑞斯(魔抗之果×5)", "次刷图瑞斯中...", "0002E824", "K1:0200/ C/ K1:0200·500 C·500 K1:0200"},
    {"阿瑞斯(魔攻之果×5)", "次刷阿瑞斯中...", "0002E888", "K1:017E/ C/ K1:017E"},
    {"妮姆芙(攻击之果×5)", "次刷妮姆芙中...", "0002E8EC", "K1:01F9/ C/ K1:01F9·500 C·500 K1:01F9"},
    {"贝斯特(精力之果×10)", "次刷贝斯特中...", "0002E950", "K1:0200/ C/ K1:0200/ C/ K1:0200"},
    {"赫斯提亚(速度之果×10)", "次刷赫斯提亚中...", "0002E9B4", "K1:0200/ C/ K1:0200/ C/ K1:0200/"},
    {"艾拉诺(防御之果×10)", "次艾拉诺刷中...", "0002EA18", "K1:012E/ C/ K1:012E/ C/ K1:012E"},
    {"哈迪斯(魔抗之果×10)", "次哈迪斯刷中...", "0002EA7C", "K1:0200/ C·500 K1:0200·500 C·500 K1:0200"},
    {"索尔(魔攻之果×10)", "次刷索尔中...", "0002EAE0", "K1:00CB/ C/ K1:00CB/ C/ K1:00CB"},
    {"涅普顿(攻击之果×10)", "次涅普顿刷中...", "0002EB44", "K1:01F9/ C/ K1:01F9/ C/ K1:01F9"},
    {"拉东(精力之果×15)", "次刷拉东中...", "0002EBA8", "K1:017E/ [C·500 K1:017E·500]×4"},
    {"塔罗斯(速度之果×15)", "次刷塔罗斯中...", "0002EC0C",
     "K1:037F/ C/ K1:037F/ C/ K1:037F/ C/ C/ K1:037F/ C/ K1:012E"},
    {"哈尔皮尔(防御之果×15)", "次刷哈尔皮尔中...", "0002EC70",
     "K1:0162/ C/ K1:0159/ C/ K1:0159/ C/ W1>2/ C/ K2:017B/ C/ K2:017E/ C/ K2:0059"},
    // The game's id for this boss is not known. The ids step by 0x64 from boss to boss, and
    // 0002ECD4 is the one between its neighbours 0002EC70 and 0002ED38: interpolated.
    {"克洛托(魔抗之果×15)", "次刷克洛托中...", "0002ECD4",
     "K1:0162/ C/ K1:0159/ C/ K1:0159/ C/ W1>2/ C/ K2:017B/ C/ K2:017E/ C/ K2:0059/"},
    {"克洛诺斯(魔攻之果×15)", "次刷克洛诺斯中...", "0002ED38",
     "K1:017B/ C/ K1:017E/ C/ K1:0059/ C/ K1:0059/ C/ W1>2/ K2:017B/ C/ K2:0059/ C/ K2:0059/ C/ K2:0059/"},
    {"乌拉诺斯(攻击之果×15)", "次刷乌拉诺斯中...", "0002ED9C",
     "K1:017B/ C/ K1:017E/ C/ K1:017E/ C/ K1:0059/ C/ W1>2/ K2:017B/ C/ K2:0059/ C/ K2:0059"},
}};

// Example: 赫拉 gives "E(07,0002E6F8)/ S/ K1:012E/ C/ K1:012E".
std::string scriptText(const Boss& b) { return std::string("E(07,") + b.id + ")/ S/ " + b.fight; }

// Parsed when the page is installed, so a fault stops the program at start-up.
const std::array<Script, kBraveBosses>& scripts() {
  // Filled once on the first call, inside a lambda so the const array can be built in a loop;
  // every later call returns the same parsed scripts.
  static const std::array<Script, kBraveBosses> s = [] {
    std::array<Script, kBraveBosses> out;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = Script::parse(scriptText(kBosses[i]));
    return out;
  }();
  return s;
}

std::shared_ptr<const BattleLoop> braveLoop() {
  // Clamped so that any selection indexes kBosses; a negative selection fights 赫拉.
  const int item = std::clamp(mainForm().selected(kList), 0, kBraveBosses - 1);
  const Boss& b = kBosses[std::size_t(item)];
  auto loop = std::make_shared<BattleLoop>();
  loop->startButton = kStart;
  loop->stopButton = kStop;
  loop->inputs = {kList, kCount, kInterval};
  loop->disableStopAtEnd = false;  // the stop button keeps its state after the run
  loop->intervalControl = kInterval;
  loop->numbers = {kCount, kInterval};
  // The count is read through controlInt when the loop asks for its limit, not when the loop is
  // built.
  loop->battleLimit = [] { return controlInt(kCount); };
  // The heal goes to the hospital but does not come back, and a coin heal covers pet 1 only.
  loop->heal = [] { return HealChoice{true, false, 1}; };
  loop->status = [status = b.status](int n) { return "正在第" + std::to_string(n) + status; };
  // Copies the script parsed at install, so nothing is parsed at each start.
  loop->script = scripts()[std::size_t(item)];
  loop->finalMessage = [](int) { return std::string("刷勇者BOSS已经停止"); };
  return loop;
}

}  // namespace

void installBraveBoss(Runtime& rt) {
  scripts();
  std::vector<std::string> items;
  for (const Boss& b : kBosses) items.push_back(b.item);
  const std::string page = pageName("高级选择夹3", "勇者BOSS");
  Form& main = rt.model.form(kMainForm);
  main.declare({
      {"勇者列表", Kind::Group, page, "勇者列表"},
      {kList, Kind::ListBox, "勇者列表", "", items},
      {"勇者次数设置", Kind::Group, page, "次数设置"},
      {kCount, Kind::Edit, "勇者次数设置", "5"},
      {"勇者间隔设置", Kind::Group, page, "间隔设置"},
      {kInterval, Kind::Edit, "勇者间隔设置", "600"},
      {kStart, Kind::Button, page, "开始刷勇者BOSS"},
      {kStop, Kind::Button, page, "停止刷勇者BOSS", {}, {}, {}, false, false},
      {"勇者说明", Kind::Button, page, "勇者BOSS说明"},  // no action
  });
  // The list starts on its first boss, so a fresh page runs 赫拉.
  main.setSelected(kList, 0);
  bindBattleLoop(rt, kStart, kStop, "正在停止刷勇者BOSS中,请稍后...", [] { return braveLoop(); });
}

}  // namespace jc
