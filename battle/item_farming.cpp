/*
 * Builds the item-farming and multi-farming loops from fixed tables and binds them to the pages'
 * buttons. Each Start click reads the chosen combo row, clamps it to the table and turns it into a
 * BattleLoop for runBattleLoop. That loop heals at the start of each cycle, then fights the row's
 * battles with scripts parsed once at install. Item rows share one script with the row's kind and
 * id spliced in, and two of them hand the result in through a web request after each battle. Multi
 * rows each carry their own script, cycle length and heal return flag.
 */
#include "battle/item_farming.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "battle/heals.h"
#include "battle/loop.h"
#include "session/login.h"
#include "session/web.h"
#include "shell/runtime.h"

namespace jc {

namespace {

// Item farming.
constexpr const char* kItemStart = "开始刷物";
constexpr const char* kItemStop = "停止刷物";
constexpr const char* kItemList = "火焰喷发列表";
constexpr const char* kItemInterval = "普通刷物间隔";

constexpr const char* kItemHelp =
    "背包内首选宠配招【火焰喷发】\r\n刷能源之心【雷霆峡谷】\r\n刷培元丹【云外孔桥】\r\n"
    "刷龙虎丹、灵猴石【九龙长廊】\r\n刷刀刃【弃之宝岛】\r\n刷徽章【九龙长廊】\r\n刷电力之石【拉布朗金矿场】\r\n"
    "刷水管任意地图,使用时,背包请留1位宠物即可。\r\n刷黄灵/赤灵【彩虹仙境】\r\n刷数字【任意地图】\r\n"
    "刷物品请到指定场景[可以点击右边的快捷瞬移]";

// The game takes the result of these two battles through a web program afterwards.
enum class HandIn { None, Tube, Poetry };

// One row of the item list: the combo text and the values bound to {kind} and {id} in kItemScript.
// The combo is filled from this array in order, so a combo index is an index here.
struct ItemTarget {
  const char* item;
  const char* kind;
  const char* id;
  HandIn handIn = HandIn::None;
};

const ItemTarget kItems[] = {
    {"火焰喷发刷能源之心", "01", "00000032"},
    {"火焰喷发刷培元丹", "01", "000001E7"},
    {"火焰喷发刷龙虎丹", "01", "000001BF"},
    {"火焰喷发刷刀刃", "01", "000000EA"},
    {"火焰喷发刷灵猴石", "01", "000001BF"},
    {"火焰喷发刷徽章(魔法或狂战)", "01", "00000095"},
    {"火焰喷发刷电力之石", "01", "0000008A"},
    {"火焰喷发刷水管", "02", "000C3730", HandIn::Tube},
    {"火焰喷发刷黄灵", "01", "0000054D"},
    {"火焰喷发刷赤灵", "01", "0000054E"},
    {"火焰喷发刷数字", "02", "000C3748", HandIn::Poetry},
    {"火焰喷发刷雷电之晶", "01", "000006F9"},
};
constexpr int kItemCount = int(std::size(kItems));
// The same for every item row; since the heal runs at each cycle start, 15 battles get heals
// before battles 1, 8 and 15.
constexpr int kItemsPerHeal = 7;
// The second turn only while the monster still stands.
constexpr const char* kItemScript = "E({kind},{id})/ S/ K1:012E/ [C·400 K1:012E·400]?";

// Multi farming.
constexpr const char* kMultiStart = "开始多元刷物";
constexpr const char* kMultiStop = "停止多元刷物";
constexpr const char* kMultiList = "多元列表";
constexpr const char* kMultiInterval = "多元间隔";

// One row of the multi list; perHeal is the cycle length, and the script is parsed by index into
// scripts().multi, so rows must keep the combo's order.
struct MultiTarget {
  const char* item;
  int perHeal;
  bool comeBack;  // false: the hospital heal leaves the player there
  const char* script;
};

const MultiTarget kMulti[] = {
    {"火焰喷发刷燃料棒和增压计", 7, true, "E(01,0000002A)/ S/ K1:012E/ C·500 K1:012E·460"},
    {"火焰喷发刷火焰玻璃", 1, true, "E(01,000002B0)/ S/ K1:012E/ C·500 K1:012E"},
    {"风之打击刷火焰宝珠", 7, true, "E(07,0002E7C0)·900 S·900 [K1:0200·400 C·400]×5 K1:0200·400"},
    {"火焰喷发刷阳光收集瓶", 1, false,
     "E(07,0002E75C)·900 S·900 K1:0200·400 [C·400 K1:0200·400 K1:0200·400]×2 C·400 K1:0200·400"},
    {"风之打击刷金色钥匙", 15, false, "E(01,00000066)·900 S·900 K1:012E/ C·500 K1:012E"},
    {"火焰喷发刷冰魄", 7, true, "E(01,00000093)/ S/ K1:012E/ C·400 K1:012E·400"},
    {"火焰喷发刷幽魄", 7, true, "E(01,000000AC)/ S/ K1:012E/ C·400 K1:012E·400"},
    {"火焰喷发刷精魄", 7, true, "E(01,0000016F)/ S/ K1:012E/ C·400 K1:012E·400"},
    {"火焰喷发刷雪魄", 7, true, "E(01,000000B5)/ S/ K1:012E/ C·400 K1:012E·400"},
};
// kWholeGroupItem below is a plain index into kMulti (the fifth row, the golden key), so
// reordering this table moves that rule to another row.
constexpr int kMultiCount = int(std::size(kMulti));
// The golden key is fought in whole groups: a stop is seen only between them.
constexpr int kWholeGroupItem = 4;

// Parsed when the pages are installed, so a fault stops the program at start-up.
struct Scripts {
  // Parsed once for all item rows; kind and id are bound per battle, not at parse time.
  Script item = Script::parse(kItemScript);
  // Parsed in kMulti order, so scripts().multi[i] belongs to kMulti[i].
  std::vector<Script> multi = [] {
    std::vector<Script> out;
    for (const MultiTarget& m : kMulti) out.push_back(Script::parse(m.script));
    return out;
  }();
};

// A function-local static, parsed on its first call; installItemFarming makes that call before any
// loop can start, so workers only read it.
const Scripts& scripts() {
  static const Scripts s;
  return s;
}

// Example: n = 3 and item "火焰喷发刷水管" give "正在第3次火焰喷发刷水管中...".
std::string battleStatus(int n, const char* item) { return "正在第" + std::to_string(n) + "次" + item + "中..."; }

// HandIn::None sends nothing; the two requests differ in their path and in which session-key tail
// ends the query.
void handIn(HandIn what) {
  const std::string& web = runtime().config.gameWeb;
  if (what == HandIn::Tube) showWebResult(web + "/cgi-bin/rebuild_tube?cmd=3&unkown=" + skeyTail());
  if (what == HandIn::Poetry) showWebResult(web + "/cgi-bin/poetry_complete?cmd=2&unkown=" + skeyPlatformTail());
}

std::shared_ptr<const BattleLoop> itemLoop() {
  // The clamp puts a selection of -1 on the first row and one past the end on the last. t refers
  // into a static table, so the lambdas below may keep it by reference after this returns.
  const ItemTarget& t = kItems[std::clamp(mainForm().selected(kItemList), 0, kItemCount - 1)];
  auto loop = std::make_shared<BattleLoop>();
  loop->startButton = kItemStart;
  loop->stopButton = kItemStop;
  loop->inputs = {kItemList, kItemInterval};
  loop->numbers = {kItemInterval};
  loop->intervalControl = kItemInterval;
  // The hand-in requests need fresh keys.
  loop->atStart = []() -> std::optional<Refused> {
    // runBattleLoop reads the uin only after this hook returns, so the battles and the hand-ins
    // use the refreshed session.
    fetchSessionKeys();
    return std::nullopt;
  };
  loop->battlesPerCycle = [] { return kItemsPerHeal; };
  loop->healAt = HealPoint::CycleStart;
  // goThere and comeBack both true, with the coin heal limited to pet 1.
  loop->heal = [] { return HealChoice{true, true, 1}; };
  loop->status = [&t](int n) { return battleStatus(n, t.item); };
  loop->fight = [&t](BattleContext& battle) {
    battle.run(scripts().item, {{"kind", t.kind}, {"id", t.id}});
    // The stop button stays enabled until a stop is requested, so a battle finished after the Stop
    // click is not handed in; the loop then ends at its next poll.
    if (t.handIn != HandIn::None && mainForm().enabled(kItemStop)) handIn(t.handIn);
  };
  loop->finalMessage = [](int fought) { return "普通刷物已经停止,总共战斗:" + std::to_string(fought) + "次"; };
  return loop;
}

std::shared_ptr<const BattleLoop> multiLoop() {
  // Kept as an index, since it selects both the row and its parsed script and is compared with
  // kWholeGroupItem.
  const int item = std::clamp(mainForm().selected(kMultiList), 0, kMultiCount - 1);
  const MultiTarget& t = kMulti[item];
  auto loop = std::make_shared<BattleLoop>();
  loop->startButton = kMultiStart;
  loop->stopButton = kMultiStop;
  loop->inputs = {kMultiList, kMultiInterval};
  loop->numbers = {kMultiInterval};
  loop->intervalControl = kMultiInterval;
  loop->battlesPerCycle = [&t] { return t.perHeal; };
  loop->healAt = HealPoint::CycleStart;
  loop->heal = [&t] { return HealChoice{true, t.comeBack, 1}; };
  // For the golden key the stop request is seen only when a cycle ends. A Stop click during battle
  // 1 of a 15-battle group still lets battles 2 to 15 run.
  loop->pollEachBattle = item != kWholeGroupItem;
  loop->status = [&t](int n) { return battleStatus(n, t.item); };
  // A copy of the parsed script; with no fight and no vars set, each battle runs it with empty
  // vars.
  loop->script = scripts().multi[std::size_t(item)];
  // One more heal, the default one, whatever the item.
  loop->atEnd = [](int) { healByPolicy(HealChoice{true, true, 1}); };
  loop->finalMessage = [](int fought) { return "多元刷物已经停止,总共战斗:" + std::to_string(fought) + "次"; };
  return loop;
}

}  // namespace

void installItemFarming(Runtime& rt) {
  // Forces the parse here, at install, rather than at the first Start click.
  scripts();
  Form& main = rt.model.form(kMainForm);
  const std::string itemPage = pageName("高级选择夹3", "普通刷物");
  const std::string multiPage = pageName("高级选择夹3", "多元刷物");
  std::vector<std::string> items, multi;
  for (const ItemTarget& t : kItems) items.emplace_back(t.item);
  for (const MultiTarget& t : kMulti) multi.emplace_back(t.item);
  // Both lists are filled in table order, matching the indexes the loops look up; the interval
  // edits start at 1350 and 1335 ms.
  main.declare({
      {kItemList, Kind::Combo, itemPage, "", items},
      {"普通刷物间隔标签", Kind::Label, itemPage, "间隔       毫秒"},
      {.name = kItemInterval, .kind = Kind::Edit, .parent = itemPage, .text = "1350", .inCaption = "普通刷物间隔标签"},
      {kItemStart, Kind::Button, itemPage, "开始刷物"},
      {kItemStop, Kind::Button, itemPage, "停止刷物", {}, {}, {}, false, false},
      {"火焰刷物", Kind::Link, itemPage, "说明"},
      {kMultiList, Kind::Combo, multiPage, "", multi},
      {"多元间隔标签", Kind::Label, multiPage, "间隔       毫秒"},
      {.name = kMultiInterval, .kind = Kind::Edit, .parent = multiPage, .text = "1335", .inCaption = "多元间隔标签"},
      {kMultiStart, Kind::Button, multiPage, "开始刷物"},
      {kMultiStop, Kind::Button, multiPage, "停止刷物", {}, {}, {}, false, false},
  });
  // A selection exists from the start, though the loops clamp it anyway.
  main.setSelected(kItemList, 0);
  main.setSelected(kMultiList, 0);
  // itemLoop and multiLoop run at each Start click, so every run reads the combo and the settings
  // as they are then.
  bindBattleLoop(rt, kItemStart, kItemStop, "正在停止普通刷物,请稍后...", itemLoop);
  bindBattleLoop(rt, kMultiStart, kMultiStop, "正在停止多元刷物,请稍后...", multiLoop);
  rt.events.on(kMainForm, "火焰刷物", EventKind::Click, [](const Event&) { messageBox(kItemHelp, "宠物刷物说明"); });
}

}  // namespace jc
