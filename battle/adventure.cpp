#include "battle/adventure.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "battle/loop.h"
#include "core/codec.h"
#include "session/flags.h"
#include "shell/runtime.h"

namespace jc {

namespace {

constexpr const char* kStart = "冒险";
constexpr const char* kBarrierList = "冒险了";
constexpr const char* kSteps = "关数次数";
constexpr const char* kFixed = "关数";
constexpr const char* kMonster = "关数内容";
constexpr const char* kAdvice = "冒险说明";

constexpr const char* kBarriers[] = {
    "草系结界[1-10级]",  "水系结界[11-20级]", "石系结界[21-30级]", "火系结界[31-40级]",
    "冰系结果[41-50级]", "电系结界[51-60级]", "翼系结界[61-70级]", "幽系结界[71-80级]",
    "机械结界[81-90级]", "龙系结界[91-100级]",
};
constexpr int kFirstTeamBarrier = 6;  // barriers from here on are fought by six pets in turn
constexpr const char* kFireAdvice = "宠物1技能：火焰喷发";
constexpr const char* kTeamAdvice = "宠物1技能：生命火焰，宠物2技能：鬼影缠身，宠物3技能：聚能光照";

// {stage}: the rest of the frame after its serial, the stage as a one- or two-byte varint.
struct Scripts {
  Script enter = Script::parse("F(9527000000032282,00000041{stage})·600 E(0E,{monster})·1300");
  Script fire = Script::parse("S·1000 K1:012E·1000 [C·500 K1:012E·500]≤8*");
  Script team = Script::parse(
      "S·500 K1:01A8·500 C·500 K1:01F1·500 C·500 W1>2·500 K2:0022·500 C·500 W2>3·500 K3:0022·500 "
      "C·500 W3>4·500 K4:0022·500 C·500 W4>5·500 K5:0022·500 C·500 W5>6·500 K6:0022·500");
  Script leave = Script::parse("F(9527000000032283,00000045{stage})·600");
};

const Scripts& scripts() {
  static const Scripts s;
  return s;
}

std::string hex2(int value) { return padZeros(convertRadix(std::to_string(value), 10, 16), 2); }

// Stages 1-255: below 128 one byte, from 128 two (low seven bits with the high bit, then 01).
std::string stageField(int stage) {
  return stage < 128 ? "0000000208" + hex2(stage) : "0000000308" + hex2(stage) + "01";
}

// Monster bytes above 100 sit in the 000DBD block, the others in 000DBE.
std::string monsterId(int monster) { return (monster > 100 ? "000DBD" : "000DBE") + hex2(monster); }

// The first `chars` UTF-8 characters.
std::string firstChars(const std::string& text, int chars) {
  std::size_t at = 0;
  for (int c = 0; c < chars && at < text.size(); ++c)
    do ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80);
  return text.substr(0, at);
}

struct Plan {
  int barrier = 0;
  bool fixed = false;
  int offset = 0;  // monster number within the barrier, from 0
  std::string name;
};

std::shared_ptr<const BattleLoop> adventureLoop() {
  auto plan = std::make_shared<Plan>();
  auto loop = std::make_shared<BattleLoop>();
  loop->startButton = kStart;
  loop->inputs = {kBarrierList, kMonster, kFixed, kSteps};
  loop->numbers = {kSteps};
  loop->battleLimit = [] { return controlInt(kSteps); };
  loop->healAt = HealPoint::None;
  // After the lock, as the player left the inputs.
  loop->atStart = [plan]() -> std::optional<Refused> {
    Form& main = mainForm();
    plan->barrier = std::clamp(main.selected(kBarrierList), 0, int(std::size(kBarriers)) - 1);
    plan->name = firstChars(kBarriers[plan->barrier], 4);
    plan->fixed = main.checked(kFixed);
    plan->offset = 0;
    if (plan->fixed) {
      const std::string text = main.text(kMonster);
      if (text.empty()) {
        messageBox("请输入挑战的关数");
        return Refused{""};
      }
      const int n = leadingInt(text);
      if (n < 1) return Refused{kStageOutOfRange};
      plan->offset = std::min(n, 1000) - 1;  // far past the last stage, without overflow
    }
    // The frames carry the stage in one byte: the last stage this run reaches must fit.
    const int64_t steps = controlInt(kSteps);
    const int64_t lastStage = 1 + 20 * plan->barrier + plan->offset + (plan->fixed ? 0 : std::max<int64_t>(steps - 1, 0));
    if (lastStage > 255) return Refused{kStageOutOfRange};
    return std::nullopt;
  };
  loop->status = [plan](int n) {
    const int shown = plan->fixed ? plan->offset + 1 : n;
    return "正在挑战" + plan->name + "第" + std::to_string(shown) + "个小怪";
  };
  loop->fight = [plan](BattleContext& battle) {
    const int k = plan->offset + (plan->fixed ? 0 : battle.number() - 1);
    const int stage = 1 + 20 * plan->barrier + k;
    const int monster = (0x95 + 20 * plan->barrier + k) % 256;
    const ScriptVars vars = {{"stage", stageField(stage)}, {"monster", monsterId(monster)}};
    const bool team = plan->barrier >= kFirstTeamBarrier;
    battle.run(scripts().enter, vars);
    battle.run(team ? scripts().team : scripts().fire);
    if (team) battleOver = false;
    battle.run(scripts().leave, vars);
  };
  loop->finalMessage = [plan](int) { return "挑战" + plan->name + "完成"; };
  return loop;
}

}  // namespace

void installAdventure(Runtime& rt) {
  scripts();
  Form& main = rt.model.form(kMainForm);
  const std::string page = pageName("高级选择夹3", "冒险章程");
  main.declare({
      {kBarrierList, Kind::Combo, page, kBarriers[0], {std::begin(kBarriers), std::end(kBarriers)}},
      {kAdvice, Kind::Label, page, kFireAdvice},
      {"关数次数标签", Kind::Label, page, "挑战次数："},
      {kSteps, Kind::Edit, page, "20"},
      {kFixed, Kind::CheckBox, page, "挑战第    个怪物"},
      {.name = kMonster, .kind = Kind::Edit, .parent = page, .text = "", .inCaption = kFixed},
      {kStart, Kind::Button, page, "开始冒险"},
  });
  main.setSelected(kBarrierList, 0);
  rt.events.on(kMainForm, kBarrierList, EventKind::Select, [](const Event&) {
    mainForm().setText(kAdvice, mainForm().selected(kBarrierList) >= kFirstTeamBarrier ? kTeamAdvice : kFireAdvice);
  });
  bindBattleLoop(rt, kStart, "", "", adventureLoop);
}

}  // namespace jc
