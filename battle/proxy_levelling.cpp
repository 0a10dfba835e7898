/*
 * Builds the pet proxy-levelling and super proxy-levelling loops from fixed tables, binds them to
 * their buttons and declares a help window. Each Start click turns the chosen combo row into a
 * BattleLoop for runBattleLoop. That loop heals before every battle with the row's coin-pet count
 * and fights with scripts parsed once at install, looked up by the same index. A pet row runs one
 * script until stopped, and some rows lower the interval box for the run and restore it
 * afterwards. A super row runs its phases in order, each for the count in the count box, and then
 * stops by itself.
 */
#include "battle/proxy_levelling.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "battle/heals.h"
#include "battle/loop.h"
#include "session/chat_teleport.h"
#include "shell/runtime.h"

namespace jc {

namespace {

constexpr const char* kPetStart = "开始宠物代刷";
constexpr const char* kPetStop = "停止宠物代刷";
constexpr const char* kPetInterval = "宠物代刷间隔";
constexpr const char* kPetList = "宠物代刷列表";

constexpr const char* kSuperStart = "开始超级代刷";
constexpr const char* kSuperStop = "停止超级代刷";
constexpr const char* kSuperCount = "超级次数";
constexpr const char* kSuperInterval = "超级代刷间隔";
constexpr const char* kSuperList = "超级代刷列表";

constexpr const char* kPetHelp =
    "1.使用时尽量使用满级宠物代刷,这样可以提高成功率\r\n2.使用时必须达到辅助要求,必须有辅助要求的技能\r\n"
    "3.升级的宠物不能被对方秒杀\r\n4.默认全局回血,请设置好在开始刷级,全局回血在[快捷功能]设置";
constexpr const char* kSuperHelp =
    "超级代刷1说明：宠物1为刷级宠物，宠物2技能：火焰喷发，；烈焰冲锋，暗之诅咒 宠物等级>98级\r\n"
    "宠物代刷2说明：宠物1、2技能：阴谋，恶魔之怒，生命火焰;宠物3为代刷宠物;宠物4、5技能：舍身爆破";

// The suicide scripts run a faster turn: their "/" pauses are 200 ms shorter.
constexpr int kFasterBy = 200;

// A combo row; a null script marks a heading that fights nothing, and faster selects the shortened
// interval.
struct PetEntry {
  const char* text;
  int coinPets;        // coin heal of pets 1..n
  bool faster;
  const char* script;  // null: a heading, nothing to fight
};

// Headings keep their place in the table, so the combo index, this index and scripts().pet stay
// aligned.
const PetEntry kPetEntries[] = {
    {"-----代刷BOSS-----", 0, false, nullptr},
    {"音速代刷冰封骑士[2500经验]", 2, false, "E(02,0001ACE8)/ S/ W1>2/ C/ K2:012E/ C/ K2:012E/ C/ K2:012E"},
    {"自杀式冰封骑士[5000经验]", 2, false,
     "E(02,0001ACE8)/ S/ W1>2/ C/ K2:012E/ C/ K2:012F/ C/ K2:012F/ C·500 K2:012F·500"},
    {"暗算代刷露西亚[6000经验]", 2, false, "E(02,0001B1FC)/ S/ W1>2/ [C/ K2:01B7/]≤8*"},
    {"自杀式露西亚[12000经验]", 4, true,
     "E(02,0001B1FC)/ S/ K1:01F1/ C/ W1>3/ W3>2/ C/ K2:01BD/ C/ K2:01BD/ [C/ K2:01F0/]×5 C/ K2:01F1/ C/ "
     "W2>4/ K4:0022/"},
    {"音速刷熙铭将军[6000经验]", 2, true, "E(02,000236CC)/ S/ W1>2/ [C/ K2:012E/]≤10*"},
    {"自杀式熙铭将军[13000经验]", 2, true,
     "E(02,000236CC)/ S/ W1>2/ [C/ K2:012E/]×4 C/ K2:012F/ [C/ K2:0042/]×2 C/ K2:012F/"},
    {"电弧代刷雷欧[7000经验]", 2, false, "E(02,0001B2C4)/ S/ W1>2/ [C/ K2:01F9/]≤7*"},
    {"双瓦斯双岩自杀式路易斯[24000经验]", 5, true,
     "E(02,0002BF84)/ S/ K1:01F1/ C/ W1>3/ W3>2/ C/ K2:01BD/ C/ K2:01BD/ [C/ K2:01F0/]×4 C/ K2:01F1/ C/ "
     "W2>4/ K4:0022/ C/ W4>5/ K5:0022/"},
    {"双瓦斯单岩自杀式路易斯[24000经验]", 4, true,
     "E(02,0002BF84)/ S/ K1:01F1/ C/ W1>3/ W3>2/ C/ K2:01BD/ C/ K2:01BD/ [C/ K2:01F0/]×4 C/ K2:01EB/ C/ "
     "K2:01F1/ C/ W2>4/ K4:0022/"},
    {"-----代刷神殿-----", 0, false, nullptr},
    {"火焰喷发刷自然神殿[5000经验]", 2, false, "E(02,0001D13C)/ S/ W1>2/ W1>2/ [C/ K2:012E/]×5"},
    {"自杀式自然神殿[10000经验]", 2, false,
     "E(02,0001D13C)/ S/ W1>2/ W1>2/ [C/ K2:012E/]×3 C/ K2:012F/ [C/ K2:0042/]×2 C/ K2:012F/"},
    {"风之打击英雄神殿[4000经验]", 2, false, "E(02,0001D011)/ S/ W1>2/ W1>2/ [C/ K2:0200/]×4 C·400 K2:0200·400"},
    {"火焰喷发刷机关神殿[10000经验]", 2, false, "E(02,0001D268)/ S/ W1>2/ W1>2/ [C/ K2:012E/]≤15*"},
    {"自杀式机关神殿[20000经验]", 2, false,
     "E(02,0001D268)/ S/ W1>2/ W1>2/ [C/ K2:012E/]×7 C/ K2:012F/ [C/ K2:0042/]×2 C/ K2:012F/ C/ K2:012F·400"},
    {"自杀式万神殿[27000经验]", 5, false,
     "E(02,0001CFAC)/ S/ K1:0198/ C/ K1:0022/ C/ W1>2/ W1>2/ K2:01A8/ C/ K2:01F1/ C/ W2>5/ W5>3/ C/ "
     "[K3:0200/ C/]×5 K3:008F/ C/ K3:0200/ C/ W3>4/ C/ [K4:00CB/ C/]×3 W4>3/ C/ K3:00EB/ C/ W3>4/ K4:00CB/ C/ "
     "K4:00CB/ C/ K4:0022/"},
    {"代刷魔像神殿[6000经验]", 2, false,
     "E(02,0001D1A0)/ S/ W1>2/ W1>2/ C/ K2:01CA/ C/ K2:01CA/ [C/ K2:022F/]×5 C/ K2:022F·400 C·360 K2:022F·360"},
};

// Only the first "{n}" is replaced; statuses without it are shown as written.
struct Phase {
  const char* status;  // "{n}" stands for the battle number within the phase
  const char* script;
};

// The phases run in this order, each for the count in the count box; coinPets sets the coin heal
// of pets 1..n.
struct SuperEntry {
  const char* text;
  int coinPets;
  std::vector<Phase> phases;
};

const SuperEntry kSuperEntries[] = {
    {"风暴战犬超级代刷",
     2,
     {{"正在第{n}次超级代刷1号。。。",
       "E(02,000236CC)/ S/ W1>2/ C/ [K2:012E/ C/]×3 K2:012F·500 C·500 K2:012F·500 C·500 K2:0042·600 C·500 "
       "K2:0042·500 C·500 K2:012F·500 C·500 K2:012F·500 C·500 K2:012F·500"},
      {"正在超级代刷2号。。。", "E(02,0001ACE8)/ S/ W1>2/ C/ K2:012E/ C/ [K2:012F/ C/]×2 K2:012F·500 C·500 K2:012F·500"},
      {"正在超级代刷3号。。。",
       "E(02,0001D268)/ S/ W1>2/ W1>2/ C/ [K2:012E/ C/]×7 K2:012F/ C/ [K2:0042/ C/]×2 K2:012F/ C/ K2:012F·500"},
      {"正在超级代刷4号。。。", "E(02,0001D13C)/ S/ W1>2/ C/ [K2:012E/ C/]×2 K2:012F/ C/ [K2:0042/ C/]×2 K2:012F/"}}},
    {"双瓦双岩超级代刷",
     5,
     {{"正在双瓦双岩超级代刷1",
       "E(02,0002BF84)/ S/ K1:01F1/ C/ W1>2/ [K2:01BD/ C/]×2 [K2:01F0/ C/]×4 K2:01F1/ C/ W2>3/ W3>4/ C/ K4:0022/ "
       "C/ W4>5/ K5:0022/"},
      {"正在双瓦双岩超级代刷2",
       "E(02,0001B1FC)/ S/ [K1:01BD/ C/]×2 [K1:01F0/ C/]×5 K1:01F1/ C/ W1>3/ W3>4/ C/ K4:0022/"},
      {"正在双瓦双岩超级代刷3",
       "E(02,000236CC)/ S/ [K2:01BD/ C/]×2 [K2:01F0/ C/]×6 K2:01F1/ C/ W2>3/ W3>5/ C/ K5:00CB/ C/ K4:0022/"}}},
};

// Parsed when the pages are installed, so a fault stops the program at start-up; by index.
struct Scripts {
  std::vector<Script> pet;
  std::vector<std::vector<Script>> super;
  Scripts() {
    // Heading rows get an empty Script() so that scripts().pet[i] stays at the index of
    // kPetEntries[i].
    for (const PetEntry& e : kPetEntries) pet.push_back(e.script ? Script::parse(e.script) : Script());
    for (const SuperEntry& e : kSuperEntries) {
      super.emplace_back();
      for (const Phase& p : e.phases) super.back().push_back(Script::parse(p.script));
    }
  }
};

const Scripts& scripts() {
  static const Scripts s;
  return s;
}

// A selection of -1 becomes row 0 and one past the end becomes the last row.
int selectedIndex(const char* list, int count) { return std::clamp(mainForm().selected(list), 0, count - 1); }

// Example: "音速代刷冰封骑士[2500经验]" gives "音速代刷冰封骑士"; with no '[' find yields npos and the whole text is
// kept.
std::string upToBracket(const std::string& text) { return text.substr(0, text.find('[')); }

std::shared_ptr<const BattleLoop> petProxyLoop() {
  const int index = selectedIndex(kPetList, int(std::size(kPetEntries)));
  const PetEntry& entry = kPetEntries[index];
  // The interval box as the player left it, put back exactly after a faster run.
  auto original = std::make_shared<std::string>();

  auto loop = std::make_shared<BattleLoop>();
  loop->startButton = kPetStart;
  loop->stopButton = kPetStop;
  loop->inputs = {kPetInterval, kPetList};
  // The inputs and buttons switch in the start handler on the GUI thread, before the worker
  // starts, not in runBattleLoop.
  loop->controlsOnWorker = false;
  loop->intervalControl = kPetInterval;
  loop->numbers = {kPetInterval};
  // A heading row: a limit of 0 ends the loop before its first heal or battle, leaving only the
  // final message with 0 battles.
  if (!entry.script) loop->battleLimit = [] { return 0; };
  // healAt keeps its default, BeforeBattle, so this heal runs before each battle: go there, don't
  // come back, coin heal of pets 1..coinPets.
  loop->heal = [&entry] { return HealChoice{true, false, entry.coinPets}; };
  loop->status = [&entry](int n) { return "正在进行第" + std::to_string(n) + "次" + upToBracket(entry.text) + "中..."; };
  loop->script = scripts().pet[std::size_t(index)];
  if (entry.faster) {
    // Example: an interval of 600 becomes 400 for the run, and 150 becomes 0. Each "/" reads the
    // box when it waits, so the lowered value takes effect at once.
    loop->atStart = [original]() -> std::optional<Refused> {
      *original = mainForm().text(kPetInterval);
      // Never below 0: the box would show a pause the loop cannot take.
      mainForm().setText(kPetInterval, std::to_string(std::max(0, controlInt(kPetInterval) - kFasterBy)));
      return std::nullopt;
    };
    // The text, not its number, is saved, so the box shows what was typed. The inputs stay
    // disabled during the run, and atEnd runs also after a failed run.
    loop->atEnd = [original](int) { mainForm().setText(kPetInterval, *original); };
  }
  loop->finalMessage = [](int fought) { return "宠物代刷已经停止,总共战斗:" + std::to_string(fought) + "次"; };
  return loop;
}

std::shared_ptr<const BattleLoop> superProxyLoop() {
  const int index = selectedIndex(kSuperList, int(std::size(kSuperEntries)));
  const SuperEntry& entry = kSuperEntries[index];
  const std::vector<Script>& phases = scripts().super[std::size_t(index)];
  // Shared by the hooks below; atStart sets it from the count box, and runBattleLoop calls atStart
  // before it reads battleLimit.
  auto perPhase = std::make_shared<int>(0);

  auto loop = std::make_shared<BattleLoop>();
  loop->startButton = kSuperStart;
  loop->stopButton = kSuperStop;
  loop->inputs = {kSuperCount, kSuperInterval, kSuperList};
  loop->intervalControl = kSuperInterval;
  loop->numbers = {kSuperCount, kSuperInterval};
  // The count box is clamped to 0..kMaxEditNumber; under the hospital policy the player is
  // teleported once here, before any battle.
  loop->atStart = [perPhase]() -> std::optional<Refused> {
    *perPhase = controlInt(kSuperCount);
    if (healPolicy() == HealPolicy::Hospital) teleport(kHospitalMap);
    return std::nullopt;
  };
  // Example: a count of 40 with the first row's four phases gives 160 battles. A count of 0 gives
  // a limit of 0, so status and fight, which divide by perPhase, are never called.
  loop->battleLimit = [perPhase, &phases] { return *perPhase * int(phases.size()); };
  loop->heal = [&entry] { return HealChoice{true, false, entry.coinPets}; };
  // Example with 40 per phase: battle 45 falls in phase 44 / 40 = 1 and is number 44 % 40 + 1 = 5
  // within it; only statuses with {n} show that number.
  loop->status = [perPhase, &entry](int n) {
    const int phase = (n - 1) / *perPhase;
    std::string text = entry.phases[std::size_t(phase)].status;
    if (const std::size_t at = text.find("{n}"); at != std::string::npos)
      text.replace(at, 3, std::to_string((n - 1) % *perPhase + 1));
    return text;
  };
  loop->fight = [perPhase, &phases](BattleContext& battle) {
    // The phase is chosen by the same rule as the status: with a count of 40, battles 1-40 run the
    // first phase and 41-80 the second. Each phase runs with no vars.
    battle.run(phases[std::size_t((battle.number() - 1) / *perPhase)]);
  };
  loop->finalMessage = [](int fought) { return "超级代刷已经停止,本次总共战斗" + std::to_string(fought) + "次"; };
  return loop;
}

// A separate form: its Close event only hides it, and the 代刷说明 button makes it exist and shows it
// again.
void declareHelpWindow(Runtime& rt) {
  Form& help = rt.model.addForm(kProxyHelpForm, "宠物代刷说明", 420, 260);
  help.declare({
      {"使用前提", Kind::Group, "", "使用前提"},
      {"使用前提内容", Kind::Label, "使用前提", kPetHelp},
      // Picture guides; what they show belongs to the help windows.
      {"冰封骑士", Kind::Button, "", "冰封骑士"},
      {"露西亚", Kind::Button, "", "露西亚"},
      {"路易斯", Kind::Button, "", "路易斯"},
      {"熙铭将军", Kind::Button, "", "熙铭将军"},
      {"雷欧", Kind::Button, "", "雷欧"},
      {"神殿系列", Kind::Button, "", "神殿系列"},
  });
  rt.events.on(kProxyHelpForm, "", EventKind::Close,
               [](const Event&) { runtime().model.form(kProxyHelpForm).setVisible(false); });
}

}  // namespace

void installProxyLevelling(Runtime& rt) {
  // Forces the parse of every pet and super script here, at install.
  scripts();
  Form& main = rt.model.form(kMainForm);
  const std::string petPage = pageName("高级选择夹2", "宠物代刷");
  const std::string superPage = pageName("高级选择夹2", "超级代刷");
  std::vector<std::string> petItems, superItems;
  for (const PetEntry& e : kPetEntries) petItems.push_back(e.text);
  for (const SuperEntry& e : kSuperEntries) superItems.push_back(e.text);
  // The count edit sits inside the 内部挑战次数 group; the defaults are 40 battles per phase and 600 ms
  // intervals.
  main.declare({
      {kPetList, Kind::Combo, petPage, petItems.front(), petItems},
      {kPetInterval, Kind::Edit, petPage, "600"},
      {"宠物代刷间隔标签", Kind::Label, petPage, "毫秒"},
      {kPetStart, Kind::Button, petPage, "开始代刷"},
      {kPetStop, Kind::Button, petPage, "停止代刷", {}, {}, {}, false, false},
      {"代刷说明", Kind::Button, petPage, "宠物代刷说明"},

      {kSuperList, Kind::Combo, superPage, superItems.front(), superItems},
      {"内部挑战次数", Kind::Group, superPage, "内部挑战次数"},
      {kSuperCount, Kind::Edit, "内部挑战次数", "40"},
      {kSuperInterval, Kind::Edit, superPage, "600"},
      {"超级代刷间隔标签", Kind::Label, superPage, "毫秒"},
      {kSuperStart, Kind::Button, superPage, "开始代刷"},
      {kSuperStop, Kind::Button, superPage, "停止代刷", {}, {}, {}, false, false},
      {"超级代刷说明", Kind::Button, superPage, "说明"},
  });
  main.setSelected(kPetList, 0);
  main.setSelected(kSuperList, 0);
  declareHelpWindow(rt);

  // petProxyLoop and superProxyLoop run at each Start click, so every run reads the combo and
  // boxes as they are then.
  bindBattleLoop(rt, kPetStart, kPetStop, "正在停止宠物代刷,请稍后...", petProxyLoop);
  bindBattleLoop(rt, kSuperStart, kSuperStop, "正在停止超级代刷,请稍后...", superProxyLoop);
  rt.events.on(kMainForm, "代刷说明", EventKind::Click, [](const Event&) {
    Form& help = runtime().model.form(kProxyHelpForm);
    help.setExists(true);
    help.setVisible(true);
  });
  rt.events.on(kMainForm, "超级代刷说明", EventKind::Click,
               [](const Event&) { messageBox(kSuperHelp, "超级代刷说明"); });
}

}  // namespace jc
