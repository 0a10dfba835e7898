/*
 * Adds the dark prison group: a first floor, a last floor, a start button and a help link. refuse
 * checks the two numbers and stores the first floor and the battle count in a shared pair, which
 * battleLimit and fight read. atStart stores the chosen skill code in a shared string. Each battle
 * fills the floor's id byte and the skill into the script, then heals. The heal is a VIP heal when
 * the session's vip is 1, and otherwise a coin heal of the first pet. Last, the battle hands the
 * floor's result to the web.
 */
#include "battle/dark_prison.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "battle/heals.h"
#include "battle/loop.h"
#include "core/codec.h"
#include "core/session.h"
#include "session/web.h"
#include "shell/runtime.h"

namespace jc {

namespace {

constexpr const char* kStart = "暗黑_开始";
constexpr const char* kFrom = "暗黑_1";
constexpr const char* kTo = "暗黑_2";
constexpr const char* kHelp =
    "1.输入你想挑战的层数,每天最大5关哦\r\n2.使用前请到智能刷级设置号要使用的技能\r\n3.首选宠物必须可以打败怪物才可以哦！";

// Floor f is battle 000C39 + (f + 46) and web index f - 1.
constexpr int kFloorIdOffset = 46;
// 255 - 46 = 209, the last floor whose id, floor + 46, still fits in 0xFF.
constexpr int kLastFloor = 0xFF - kFloorIdOffset;

const Script& floorScript() {
  static const Script s = Script::parse("E(02,000C39{floor})·500 S·500 [K1:{skill}·500 C·500]≤10*");
  return s;
}

std::shared_ptr<const BattleLoop> darkPrisonLoop() {
  auto skill = std::make_shared<std::string>();
  auto floors = std::make_shared<std::pair<int, int>>(0, 0);  // first floor, how many
  auto loop = std::make_shared<BattleLoop>();
  loop->startButton = kStart;
  loop->takeLock = false;
  loop->onCallingThread = true;
  loop->healAt = HealPoint::None;
  loop->refuse = [floors] {
    const int64_t from = leadingInt(mainForm().text(kFrom));
    const int64_t to = leadingInt(mainForm().text(kTo));
    // This is checked before the range, so 1 to 7 is refused as too many.
    if (to - from > 5) {
      setStatus(kTooManyFloors);
      return true;
    }
    // Only a positive span is range-checked. With to at or below from, the count is 0 and no
    // battle is fought.
    if (to > from && (from < 1 || to - 1 > kLastFloor)) {
      setStatus(kFloorOutOfRange);
      return true;
    }
    *floors = {int(from), int(std::max<int64_t>(to - from, 0))};
    return false;
  };
  loop->battleLimit = [floors] { return floors->second; };
  loop->atStart = [skill] {
    *skill = skillCodeOfGroup(kChosenSkillRadios, false);
    return skillRefusal(*skill, kChosenSkillRadios);
  };
  loop->status = [](int) { return std::string("正在进行暗黑囚笼中。。。"); };
  loop->fight = [skill, floors](BattleContext& battle) {
    // With battles counted from 1, battle n is floor first + n - 1; starting at 1, the third
    // battle is floor 3.
    const int floor = floors->first + battle.number() - 1;
    // Example: floor 1 gives 47, hex 2F, padded to two digits; floor 209 gives FF.
    battle.run(floorScript(), {{"floor", padZeros(convertRadix(std::to_string(floor + kFloorIdOffset), 10, 16), 2)},
                               {"skill", *skill}});
    if (sessionState().session.read([](const Session& s) { return s.vip; }) == 1)
      vipHeal();
    else
      coinHeal(firstPets(1));
    // The web index is the floor minus one, so floor 1 sends index=0.
    showWebResult(runtime().config.gameWeb + "/cgi-bin/dark_cage?cmd=1&index=" + std::to_string(floor - 1) +
                  "&unkown=" + skeyTwicePlatformTail());
  };
  loop->finalMessage = [](int) { return std::string("暗黑囚笼活动完成！"); };
  return loop;
}

}  // namespace

void installDarkPrison(Runtime& rt) {
  floorScript();
  Form& main = rt.model.form(kMainForm);
  const std::string page = pageName("高级选择夹3", "冒险章程");
  main.declare({
      {"暗黑囚笼", Kind::Group, page, "暗黑囚笼"},
      {"暗黑标签", Kind::Label, "暗黑囚笼", "层数   -"},
      {.name = kFrom, .kind = Kind::Edit, .parent = "暗黑囚笼", .text = "1", .inCaption = "暗黑标签"},
      {kTo, Kind::Edit, "暗黑囚笼", "5"},
      {kStart, Kind::Button, "暗黑囚笼", "开始"},
      {"超级链接框4", Kind::Link, "暗黑囚笼", "说明"},
  });
  // No stop button and no stopping text are given.
  bindBattleLoop(rt, kStart, "", "", darkPrisonLoop);
  rt.events.on(kMainForm, "超级链接框4", EventKind::Click, [](const Event&) { messageBox(kHelp); });
}

}  // namespace jc
