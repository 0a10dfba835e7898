/*
 * Builds the 刷BOSS page and the loop that fights one chosen boss again and again. Installing
 * parses the fight script, declares the list, the custom-id edit, the use count, the interval and
 * the buttons, and hands bindBattleLoop the factory bossLoop. bossLoop turns the chosen item into
 * an id through bossId and fills a BattleLoop whose callbacks share that id and a RunValues.
 * atStart stores the skill code in the RunValues, and fight fills it into the script together with
 * the use count. The list's select handler and afterRestore both keep the custom edit usable only
 * while its item is chosen.
 */
#include "battle/boss_farming.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <string>

#include "battle/heals.h"
#include "battle/loop.h"
#include "core/codec.h"
#include "core/frames.h"
#include "session/chat_teleport.h"
#include "shell/runtime.h"

namespace jc {

namespace {

constexpr const char* kStart = "开始刷BOSS";
constexpr const char* kStop = "停止刷BOSS";
constexpr const char* kList = "boss列表";
constexpr const char* kCustom = "自定义BOSS";
constexpr const char* kUses = "boss技能次数";
constexpr const char* kInterval = "boss间隔";
constexpr const std::array<const char*, 4> kSkillRadios = {"技能1", "技能2", "技能3", "技能4"};

constexpr const char* kHelp =
    "你选择好自己的技能,设置好间隔选好技能,点击开始即可\r\n"
    "技能次数是战斗一次需要使用的技能个数，这个根据个人和BOSS设置\r\n默认全局回血";
constexpr const char* kBadCustomId = "你输入BOSS代码错误！请重新输入！";

struct Boss {
  const char* item;
  const char* id;
};

const Boss kBosses[] = {
    {"研究员EC(500)", "0001A25C"}, {"罗兰(1000)", "0001A324"},     {"乐乐(2000)", "0001AD4C"},
    {"杰克(700)", "0001AE14"},     {"克里斯(1000)", "0001AE78"},   {"托比(2000)", "0001AC84"},
    {"理查(1000)", "0001B3F0"},    {"科伦斯(2000)", "0003FB24"},   {"科伦尔(2000)", "0001B4B8"},
    {"希罗(1500)", "0001C0D4"},    {"盖茨(3000)", "0001B328"},     {"黑轮(4000)", "0001B38C"},
    {"冰封骑士(4500)", "0001ACE8"}, {"萨拉(2000)", "0001C4BC"},    {"桑德(7000)", "0001B454"},
    {"奥芬(4000)", "0001B260"},    {"森美(6500)", "0001C778"},     {"雷欧(9000)", "0001B2C4"},
    {"斯洛(8500)", "0001B198"},    {"露西亚(1200)", "0001B1FC"},   {"海德(5000)", "0001F4C8"},
    {"熙铭将军(13000)", "000236CC"}, {"自定义BOSS", nullptr},
};
// Index of the last entry, "自定义BOSS", the only one without a fixed id; every selection is clamped
// into 0..kCustomItem.
constexpr int kCustomItem = int(std::size(kBosses)) - 1;

// Parsed when the page is installed, so a fault stops the program at start-up.
const Script& script() {
  // The placeholders {id}, {skill} and {uses} are filled for each battle from the vars that fight
  // passes.
  static const Script s = Script::parse("E(02,{id})/ S/ [K1:{skill}/ C/]×{uses} K1:{skill}");
  return s;
}

// A negative selection counts as the first boss, and one past the end counts as the custom item.
int selectedBoss() { return std::clamp(mainForm().selected(kList), 0, kCustomItem); }

// atStart writes the skill and fight reads it; both lambdas hold the same shared_ptr, so the
// radios are read once per run.
struct RunValues {
  std::string skill;
};

std::shared_ptr<const BattleLoop> bossLoop() {
  const int item = selectedBoss();
  // The id is fixed when the loop is built. An empty result, from a bad custom id, makes refuse
  // stop the run with a message box.
  const std::string id = bossId(item, mainForm().text(kCustom));

  auto values = std::make_shared<RunValues>();
  auto loop = std::make_shared<BattleLoop>();
  loop->startButton = kStart;
  loop->stopButton = kStop;
  loop->inputs = {kInterval, kList, kUses, kCustom};
  loop->numbers = {kUses, kInterval};
  loop->controlsOnWorker = false;
  loop->intervalControl = kInterval;
  // Checked by length alone, five letters that are not hex would pass and make a short frame.
  loop->refuse = [id] {
    if (!id.empty()) return false;
    messageBox(kBadCustomId, "辅助提示");
    return true;
  };
  loop->atStart = [values]() -> std::optional<Refused> {
    // The skill is checked before anything is sent, the hospital trip included.
    values->skill = skillCodeOfGroup(kSkillRadios, false);
    if (auto no = skillRefusal(values->skill, kSkillRadios)) return no;
    // With hospital heals the loop stays on the hospital map and heals without moving.
    if (healPolicy() == HealPolicy::Hospital) {
      teleport(kHospitalMap);
      delayMs(1000);
    }
    return std::nullopt;
  };
  loop->healAt = HealPoint::BeforeBattle;
  // The heal neither travels to nor returns from the hospital, and a coin heal covers only the
  // first pet.
  loop->heal = [] { return HealChoice{false, false, 1}; };
  loop->status = [](int n) { return "正在第" + std::to_string(n) + "次刷BOSS中"; };
  loop->fight = [values, id](BattleContext& battle) {
    // The use count is read from its edit at each battle, not at build time.
    battle.run(script(), {{"id", id}, {"skill", values->skill}, {"uses", std::to_string(controlInt(kUses))}});
  };
  loop->finalMessage = [](int fought) { return "刷BOSS已经停止,本次共战斗" + std::to_string(fought) + "次"; };
  // kCustom is one of the inputs, so after the restore it is left enabled only when the custom
  // item is the selection.
  loop->afterRestore = [](int) { mainForm().setEnabled(kCustom, selectedBoss() == kCustomItem); };
  return loop;
}

}  // namespace

// Any item outside 0..kCustomItem-1, negative included, takes the custom branch. Example: item 1
// gives "0001A324"; the custom item with "1a2b3" gives "0001A2B3", and with "12" it gives an empty
// id.
std::string bossId(int item, const std::string& customId) {
  if (item >= 0 && item < kCustomItem) return kBosses[item].id;
  if (!isHexField(customId, 5)) return {};
  std::string id = "000" + customId;
  for (char& c : id) c = char(std::toupper(static_cast<unsigned char>(c)));
  return id;
}

void installBossFarming(Runtime& rt) {
  script();
  Form& main = rt.model.form(kMainForm);
  const std::string page = pageName("高级选择夹2", "刷BOSS");
  std::vector<std::string> items;
  for (const Boss& b : kBosses) items.emplace_back(b.item);
  main.declare({
      {kList, Kind::Combo, page, "", items},
      {"自定义BOSS标签", Kind::Label, page, "自定义BOSS："},
      // Usable only while "自定义BOSS" is the chosen opponent.
      {kCustom, Kind::Edit, page, "", {}, {}, {}, false, false},
      {"boss技能次数标签", Kind::Label, page, "技能次数       次"},
      {.name = kUses, .kind = Kind::Edit, .parent = page, .text = "3", .inCaption = "boss技能次数标签"},
      {"boss间隔标签", Kind::Label, page, "间隔       毫秒"},
      {.name = kInterval, .kind = Kind::Edit, .parent = page, .text = "700", .inCaption = "boss间隔标签"},
      {kStart, Kind::Button, page, "开始刷BOSS"},
      {kStop, Kind::Button, page, "停止刷BOSS", {}, {}, {}, false, false},
      {"刷boss说明", Kind::Button, page, "说明"},
  });
  // With the first boss selected, the custom edit's disabled start state matches the selection.
  main.setSelected(kList, 0);
  bindBattleLoop(rt, kStart, kStop, "正在停止刷BOSS...请稍后...", bossLoop);
  rt.events.on(kMainForm, kList, EventKind::Select, [](const Event&) {
    // Not while a run holds the inputs.
    if (mainForm().enabled(kList)) mainForm().setEnabled(kCustom, selectedBoss() == kCustomItem);
  });
  // The help text is shown in a message box titled 刷BOSS说明.
  rt.events.on(kMainForm, "刷boss说明", EventKind::Click, [](const Event&) { messageBox(kHelp, "刷BOSS说明"); });
}

}  // namespace jc
