/*
 * Builds the 每日经验 page: a dragon list, a VIP-or-ordinary choice, a count and a start button in one
 * row above the notice. Its two scripts are parsed once into a static Scripts. atStart reads the
 * dragon and the user kind into a shared Choice. fight then runs either the VIP script or the
 * fought one, with that choice's byte and id. The run is counted by the count edit and takes
 * neither the battle lock nor any heal.
 */
#include "battle/experience.h"

#include <algorithm>
#include <memory>

#include "battle/loop.h"
#include "shell/runtime.h"

namespace jc {

namespace {

constexpr const char* kStart = "经验";
constexpr const char* kDragonList = "刷经验";
constexpr const char* kUserKind = "用户选择";
constexpr const char* kCount = "挑战次数";

constexpr const char* kNotice =
    "使用前提:必须可以挑战指定的怪物，背包有足够的道具\r\nvip可以直接挑战完成，也可以选择普通用户\r\n"
    "普通用户宠物要求：宠物1技能:舍身爆破、魔法反射 宠物2技能:魔法反射 血量300以上";

struct Dragon {
  const char* text;
  const char* byte;  // the dragon's byte in the challenge frames
  const char* id;    // monster id of the battle kind 0E
};
// Each entry's byte fills {dragon} and its id fills {id}; the order matches the list items.
constexpr Dragon kDragons[] = {
    {"刷火舞龙[17496经验]", "C8", "000DBE5C"},
    {"刷蛋蛋龙[17496经验]", "C7", "000DBE5B"},
    {"刷精英花嘴龙[17146经验]", "C4", "000DBE58"},
};

// A VIP finishes the challenge by two frames; anyone else fights it.
struct Scripts {
  Script vip = Script::parse(
      "F(9527000000032284,000000240000000508{dragon}011001)·100 "
      "F(952700000003228C,000000260000000308{dragon}01)");
  Script fought = Script::parse(
      "F(9527000000032282,000000550000000308{dragon}01)·500 "
      "E(0E,{id})·600 S·700 K1:019E·600 C·700 K1:0022·500 C·500 W1>2·500 K2:019E·500 C·400 K2:019E·500 "
      "F(9527000000032283,0000005E0000000308{dragon}01)");
};

const Scripts& scripts() {
  // Both scripts are parsed by the member initialisers on the first call.
  static const Scripts s;
  return s;
}

struct Choice {
  bool vip = true;
  ScriptVars vars;
};

std::shared_ptr<const BattleLoop> experienceLoop() {
  auto choice = std::make_shared<Choice>();
  auto loop = std::make_shared<BattleLoop>();
  loop->startButton = kStart;
  loop->inputs = {kDragonList, kCount, kUserKind};
  loop->takeLock = false;
  loop->numbers = {kCount};
  loop->battleLimit = [] { return controlInt(kCount); };
  loop->healAt = HealPoint::None;
  loop->status = [](int n) { return "正在挑战第" + std::to_string(n) + "次中..."; };
  loop->atStart = [choice]() -> std::optional<Refused> {
    const int last = int(std::size(kDragons)) - 1;
    const Dragon& d = kDragons[std::clamp(mainForm().selected(kDragonList), 0, last)];
    // Only the second item, "普通用户", fights; the first item, or no selection, counts as VIP.
    choice->vip = mainForm().selected(kUserKind) != 1;
    // Example: 刷蛋蛋龙 sets dragon "C7" and id "000DBE5B".
    choice->vars = {{"dragon", d.byte}, {"id", d.id}};
    return std::nullopt;
  };
  loop->fight = [choice](BattleContext& battle) {
    battle.run(choice->vip ? scripts().vip : scripts().fought, choice->vars);
  };
  loop->finalMessage = [](int) { return std::string("经验获取已经完成"); };
  return loop;
}

}  // namespace

void installExperience(Runtime& rt) {
  scripts();
  Form& main = rt.model.form(kMainForm);
  const std::string page = pageName("高级选择夹3", "每日经验");
  std::vector<std::string> dragons;
  for (const Dragon& d : kDragons) dragons.push_back(d.text);
  main.declare({
      {"每日经验说明", Kind::Label, page, kNotice},
      {kDragonList, Kind::Combo, page, dragons.front(), dragons},
      {kUserKind, Kind::Combo, page, "VIP用户", {"VIP用户", "普通用户"}},
      {"挑战次数标签", Kind::Label, page, "挑战次数："},
      {kCount, Kind::Edit, page, "1"},
      {kStart, Kind::Button, page, "开始刷经验"},
  });
  // Each inner list is one row; the notice fills all five cells of the second row.
  main.arrange(page, {
      {kDragonList, kUserKind, "挑战次数标签", kCount, kStart},
      {"每日经验说明", "每日经验说明", "每日经验说明", "每日经验说明", "每日经验说明"},
  });
  main.setSelected(kDragonList, 0);
  main.setSelected(kUserKind, 0);
  bindBattleLoop(rt, kStart, "", "", experienceLoop);
}

}  // namespace jc
