#include "battle/small_monsters.h"

#include <algorithm>
#include <memory>
#include <string>

#include "battle/heals.h"
#include "battle/loop.h"
#include "core/session.h"
#include "session/chat_teleport.h"
#include "shell/runtime.h"

namespace jc {

namespace {

constexpr const char* kStart = "开始小怪速升";
constexpr const char* kStop = "停止小怪速升";
constexpr const char* kList = "小怪速升";
constexpr const char* kInterval = "小怪速升间隔";

constexpr const char* kHelp =
    "代刷火爆猴说明：宠物1技能：生命火焰，宠物2为刷级宠物，宠物3和宠物4技能：舍身爆破\r\n"
    "代刷小木偶/迷迷眼说明：宠物1为刷级宠物，大于30级，宠物2技能：舍身爆破\r\n"
    "本功能不受经验限制，可以无限刷经验\r\n默认全局回血";

struct Monster {
  const char* item;
  const char* name;   // in the status line
  int map;            // where the monster lives
  int coinPets;       // 岚朵贝 heal of pets 1..n
  const char* script;
};

const Monster kMonsters[] = {
    {"火爆猴[4000经验]", "火爆猴", 72, 4,
     "E(01,000000F2)/ S/ K1:01F1/ C/ W1>2/ W2>3/ C/ K3:0022/ C/ W3>4/ K4:0022/"},
    {"小木偶[2000经验]", "小木偶", 87, 2, "E(01,0000002A)/ S/ W1>2·1300 C/ K2:0022/"},
    {"迷迷眼[3000经验]", "迷迷眼", 142, 2, "E(01,00000072)/ S/ W1>2·1300 C/ K2:0022/"},
};
constexpr int kMonsterCount = int(std::size(kMonsters));
// The fire monkey is fought from a second map reached through its own.
constexpr int kFireMonkeyArena = 20901;

// Parsed when the page is installed, so a fault stops the program at start-up.
const std::vector<Script>& scripts() {
  static const std::vector<Script> s = [] {
    std::vector<Script> out;
    for (const Monster& m : kMonsters) out.push_back(Script::parse(m.script));
    return out;
  }();
  return s;
}

bool onMap(int map) {
  return sessionState().map.read([](const MapPosition& m) { return m.mapId; }) == std::to_string(map);
}

std::shared_ptr<const BattleLoop> smallMonsterLoop() {
  const int item = std::clamp(mainForm().selected(kList), 0, kMonsterCount - 1);
  const Monster& m = kMonsters[item];
  const Script& script = scripts()[std::size_t(item)];

  auto loop = std::make_shared<BattleLoop>();
  loop->startButton = kStart;
  loop->stopButton = kStop;
  loop->inputs = {kList, kInterval};
  loop->numbers = {kInterval};
  loop->controlsOnWorker = false;
  loop->intervalControl = kInterval;
  // The heal comes before the teleports, so it runs in the per-battle hook, not by HealPoint.
  loop->healAt = HealPoint::None;
  loop->beforeBattle = [item, &m](int) {
    healByPolicy(HealChoice{true, false, m.coinPets});
    if (!onMap(m.map)) teleport(m.map);
    // The pause follows the move whether or not a teleport was needed.
    delayMs(item == 0 ? 1100 : 1000);
    if (item == 0) {
      teleport(kFireMonkeyArena);
      delayMs(1000);
    }
  };
  loop->status = [&m](int n) { return "正在第" + std::to_string(n) + "次代刷" + m.name + "中..."; };
  loop->script = script;
  loop->finalMessage = [](int fought) { return "代刷小怪已经停止,总共进行了" + std::to_string(fought) + "次战斗"; };
  return loop;
}

}  // namespace

void installSmallMonsters(Runtime& rt) {
  scripts();
  Form& main = rt.model.form(kMainForm);
  const std::string page = pageName("高级选择夹2", "代刷小怪");
  std::vector<std::string> items;
  for (const Monster& m : kMonsters) items.emplace_back(m.item);
  main.declare({
      {kList, Kind::Combo, page, "", items},
      {"小怪速升间隔标签", Kind::Label, page, "间隔       毫秒"},
      {.name = kInterval, .kind = Kind::Edit, .parent = page, .text = "700", .inCaption = "小怪速升间隔标签"},
      {kStart, Kind::Button, page, "开始刷级"},
      {kStop, Kind::Button, page, "停止刷级", {}, {}, {}, false, false},
      {"小怪速升说明", Kind::Button, page, "代刷小怪说明"},
  });
  main.setSelected(kList, 0);
  bindBattleLoop(rt, kStart, kStop, "正在停止代刷小怪中...请稍后...", smallMonsterLoop);
  rt.events.on(kMainForm, "小怪速升说明", EventKind::Click, [](const Event&) { messageBox(kHelp, "代刷小怪说明"); });
}

}  // namespace jc
