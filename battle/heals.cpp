/*
 * Provides the heals and battle actions that the loops and the 战斗助手 page share: VIP, hospital and
 * coin heals, escape, position swap, and skill codes read from the first pet. Each action builds a
 * frame from a fixed head, the current uin in hex and its own fields, sends it and waits a fixed
 * delay. healPolicy turns the 全局回血 selection into a policy, and healByPolicy runs the matching
 * heal with a loop's HealChoice. installHeals declares the page, declares the policy combo only if
 * no other page has, and binds the buttons and the auto-heal box. It also hands vipHeal and a full
 * coin heal to the player status hooks.
 */
#include "battle/heals.h"

#include <algorithm>
#include <charconv>

#include "core/codec.h"
#include "core/pets.h"
#include "core/session.h"
#include "session/chat_teleport.h"
#include "session/connection.h"
#include "session/flags.h"
#include "session/player_status.h"
#include "shell/runtime.h"

namespace jc {

namespace {

constexpr const char* kHelperPage = "战斗助手";
constexpr const char* kPolicy = "全局回血";
constexpr const char* kAutoHealBox = "vip自动回血";
constexpr const char* kEscapeButton = "战斗逃跑";
constexpr const char* kSwapButton = "更改位置";
constexpr const char* kSwapFrom = "切换前";
constexpr const char* kSwapTo = "切换后";

// One byte: "01" … "06".
std::string petDigit(int pet) { return std::string{'0', char('0' + pet)}; }

// Decimal text to int; nullopt unless the whole text is a number.
std::optional<int> wholeNumber(const std::string& text) {
  int v = 0;
  // Example: "12" gives 12, while "12a" and "" give nullopt.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

}  // namespace

std::string vipHealFrame(const std::string& uin) {
  return std::string(kVipHealHead) + uin + "000000000000000400000000";
}

std::string coinHealFrame(const std::string& uin, int pet) {
  return std::string(kCoinHealHead) + uin + "000000000000000C0000023E" + petDigit(pet) + "02000000000001";
}

std::string escapeFrame(const std::string& uin, int pet) {
  return std::string(kBattleActionHead) + uin + "000000000000000604" + petDigit(pet) + "00000000";
}

std::string swapFrame(const std::string& uin, int a, int b) {
  // With a and b from 1 to 6, the two fields read "01" to "06".
  return std::string(kSwapHead) + uin + "00000000000000020" + std::to_string(a) + "0" + std::to_string(b);
}

void vipHeal() {
  setStatus("正在VIP回血");
  sendFrame(vipHealFrame(currentUinHex()));
  delayMs(100);
  setStatus("VIP回血完成");
}

void vipOrCoinHeal() {
  if (sessionState().session.read([](const Session& s) { return s.vip; }))
    vipHeal();
  else
    coinHeal();
}

void hospitalHeal(bool goThere, bool comeBack) {
  if (goThere) {
    const std::string mapId = sessionState().map.read([](const MapPosition& m) { return m.mapId; });
    // Map ids are compared as decimal text, so no teleport happens when already there. The 1 s
    // wait follows only a teleport that returned true.
    if (mapId != std::to_string(kHospitalMap) && teleport(kHospitalMap)) delayMs(1000);
  }
  setStatus("正在医院回血中...");
  sendFrame(vipHealFrame(currentUinHex()));
  delayMs(9500);
  if (comeBack) {
    // A map never left (empty record) has nowhere to go back to; converted it would read 0.
    const std::string previous = sessionState().previousMapHex.get();
    const auto back = previous.empty() ? std::nullopt : wholeNumber(convertRadix(previous, 16, 10));
    // Example: a previous record "3E8" converts to 1000, which is teleported to unless it is the
    // hospital map.
    if (back && *back != kHospitalMap && teleport(*back)) delayMs(1000);
  }
  setStatus("医院回血完成");
}

PetFlags firstPets(int n) {
  PetFlags flags{};
  // Example: firstPets(2) flags pets 1 and 2; an n of 0 or less flags none.
  for (int i = 0; i < 6; ++i) flags[i] = i < n;
  return flags;
}

void coinHeal(std::optional<PetFlags> pets) {
  setStatus("正在岚朵贝回血中");
  // Without flags all six pets are healed, one frame each, 100 ms apart.
  const PetFlags flags = pets.value_or(firstPets(6));
  const std::string uin = currentUinHex();
  for (int n = 1; n <= 6; ++n) {
    if (!flags[n - 1]) continue;
    sendFrame(coinHealFrame(uin, n));
    delayMs(100);
  }
  setStatus("岚朵贝回血完毕");
}

void escapeAll() {
  Form& main = mainForm();
  // The button stays disabled while the six frames go out, about six seconds.
  main.setEnabled(kEscapeButton, false);
  const std::string uin = currentUinHex();
  for (int n = 1; n <= 6; ++n) {
    sendFrame(escapeFrame(uin, n));
    delayMs(1000);
  }
  setStatus("发送逃跑指令成功");
  main.setEnabled(kEscapeButton, true);
}

void swapPetPositions() {
  Form& main = mainForm();
  main.setEnabled(kSwapButton, false);
  main.setEnabled(kSwapFrom, false);
  main.setEnabled(kSwapTo, false);
  // No selection counts as the first item: a position 0 is no place in the backpack.
  const int a = std::max(main.selected(kSwapFrom), 0) + 1;
  const int b = std::max(main.selected(kSwapTo), 0) + 1;
  sendFrame(swapFrame(currentUinHex(), a, b));
  delayMs(500);
  main.setEnabled(kSwapButton, true);
  setStatus("更改位置完成！");
  main.setEnabled(kSwapFrom, true);
  main.setEnabled(kSwapTo, true);
}

std::string firstPetSkill(int slot) {
  // A slot outside 1 to 4, or a bag without a first pet, gives an empty code.
  if (slot < 1 || slot > 4) return {};
  return petState().bag.read([slot](const PetBag& bag) -> std::string {
    const PetRecord* pet = bag.firstPet();
    return pet ? pet->skillIds[std::size_t(slot - 1)] : std::string();
  });
}

std::string skillCodeOfGroup(const std::array<const char*, 4>& radios, bool fourthWhenNone) {
  const Form& main = mainForm();
  // The first ticked radio wins, checked in order 1 to 4.
  for (int k = 0; k < 4; ++k)
    if (main.checked(radios[std::size_t(k)])) return firstPetSkill(k + 1);
  // Example: with no radio ticked, chosenSkillCode gives the fourth skill, while callers passing
  // false, such as boss farming and the dark prison, get an empty code.
  return fourthWhenNone ? firstPetSkill(4) : std::string();
}

std::string chosenSkillCode() { return skillCodeOfGroup(kChosenSkillRadios, true); }

bool anySkillTicked(const std::array<const char*, 4>& radios) {
  const Form& main = mainForm();
  return std::any_of(radios.begin(), radios.end(), [&main](const char* r) { return main.checked(r); });
}

HealPolicy healPolicy() {
  const int sel = mainForm().selected(kPolicy);
  // Index 1 is hospital and 2 is coin; 0, no selection or anything else is VIP.
  if (sel == 1) return HealPolicy::Hospital;
  if (sel == 2) return HealPolicy::Coin;
  return HealPolicy::Vip;
}

void healByPolicy(const HealChoice& choice) {
  switch (healPolicy()) {
    case HealPolicy::Vip:
      vipHeal();
      break;
    case HealPolicy::Hospital:
      hospitalHeal(choice.goThere, choice.comeBack);
      break;
    case HealPolicy::Coin:
      coinHeal(firstPets(choice.coinPets));
      break;
  }
}

void installHeals(Runtime& rt) {
  Form& main = rt.model.form(kMainForm);
  const std::string page = pageName("高级选择夹2", kHelperPage);
  const std::vector<std::string> positions = {"1", "2", "3", "4", "5", "6"};
  main.declare({
      {"一键回血(全部宠物)", Kind::Group, page, "一键回血(全部宠物)"},
      {"VIP回血", Kind::Button, "一键回血(全部宠物)", "VIP回血"},
      {"宠物医院", Kind::Button, "一键回血(全部宠物)", "医院回血"},
      {"岚朵贝回血", Kind::Button, "一键回血(全部宠物)", "岚朵贝回血"},
      {kAutoHealBox, Kind::CheckBox, "一键回血(全部宠物)", "VIP自动回血"},
      {"岚朵全部", Kind::Group, page, "岚朵贝补血"},
      {"宠物1号回血", Kind::Button, "岚朵全部", "1号宠补血"},
      {"宠物2号回血", Kind::Button, "岚朵全部", "2号宠补血"},
      {"宠物3号回血", Kind::Button, "岚朵全部", "3号宠补血"},
      {"宠物4号回血", Kind::Button, "岚朵全部", "4号宠补血"},
      {"宠物5号回血", Kind::Button, "岚朵全部", "5号宠补血"},
      {"宠物6号回血", Kind::Button, "岚朵全部", "6号宠补血"},
      {"战斗操作", Kind::Group, page, "战斗操作"},
      {kEscapeButton, Kind::Button, "战斗操作", "一键逃跑"},
      {"位置切换", Kind::Group, page, "位置切换"},
      {"切换前标签", Kind::Label, "位置切换", "当前位置："},
      {kSwapFrom, Kind::Combo, "位置切换", "1", positions},
      {"切换后标签", Kind::Label, "位置切换", "更改为："},
      {kSwapTo, Kind::Combo, "位置切换", "1", positions},
      {kSwapButton, Kind::Button, "位置切换", "更改位置"},
  });
  main.arrange(page, {{"一键回血(全部宠物)", "战斗操作"}, {"岚朵全部", "位置切换"}});
  main.arrange("位置切换", {{"切换前标签", kSwapFrom, kSwapButton}, {"切换后标签", kSwapTo, "."}});
  main.setSelected(kSwapFrom, 0);
  main.setSelected(kSwapTo, 0);
  // Declared here only if the player status has not already declared it, so one combo serves both.
  if (!main.has(kPolicy)) {
    main.declare({
        {"全局回血标签", Kind::Label, "设置", "全局回血："},
        {kPolicy, Kind::Combo, "设置", "VIP回血", {"VIP回血", "医院回血", "岚朵币回血"}},
    });
    main.setSelected(kPolicy, 0);
  }

  // Captures rt by reference but is used only inside installHeals; each handler it binds captures
  // only its own action.
  auto click = [&rt](const char* control, std::function<void()> action) {
    rt.events.on(kMainForm, control, EventKind::Click, [action](const Event&) { action(); });
  };
  click("VIP回血", [] { vipHeal(); });
  click("宠物医院", [] { hospitalHeal(true, true); });
  click("岚朵贝回血", [] { coinHeal(); });
  for (int n = 1; n <= 6; ++n) {
    static const char* const kButtons[] = {"宠物1号回血", "宠物2号回血", "宠物3号回血",
                                           "宠物4号回血", "宠物5号回血", "宠物6号回血"};
    // Each button heals only its own pet; n is copied into each handler.
    click(kButtons[n - 1], [n] {
      PetFlags only{};
      only[std::size_t(n - 1)] = true;
      coinHeal(only);
    });
  }
  click(kEscapeButton, [] { escapeAll(); });
  click(kSwapButton, [] { swapPetPositions(); });
  click(kAutoHealBox, [] {
    if (mainForm().checked(kAutoHealBox)) {
      autoHeal = true;
      // Only the flag and the status text change here; the VIP test just picks which text to show.
      const bool vip = sessionState().session.read([](const Session& s) { return s.vip == 1; });
      setStatus(vip ? "已开启VIP自动回血" : "已开启VIP自动回血,你是非vip用户,自动开启岚朵币回血！");
    } else {
      setStatus("已关闭VIP自动回血");
      autoHeal = false;
    }
  });

  // Through these hooks the status code gets the VIP heal and a coin heal of all six pets.
  updateStatusHooks([](StatusHooks& h) {
    h.vipHeal = [] { vipHeal(); };
    h.coinHealAll = [] { coinHeal(); };
  });
}

}  // namespace jc
