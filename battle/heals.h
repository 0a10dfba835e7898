#pragma once
// Heals, escape, pet positions and the chosen skill. Each command runs on the calling thread
// (the buttons on the GUI thread, the battle loops on their workers) and holds no lock.
#include <array>
#include <optional>
#include <string>

namespace jc {

struct Runtime;

// Tails (head + uinHex + tail).
inline constexpr const char* kVipHealHead = "95270000000B0018";  // also the hospital heal
inline constexpr const char* kCoinHealHead = "95270000000B000F";
inline constexpr const char* kBattleActionHead = "95270000000B0003";
inline constexpr const char* kSwapHead = "95270000000B000C";
inline constexpr int kHospitalMap = 57;

std::string vipHealFrame(const std::string& uinHex);
// 000000000000000C0000023E 0N 02000000000001
std::string coinHealFrame(const std::string& uinHex, int pet);
// 0000000000000006 04 0N 00000000
std::string escapeFrame(const std::string& uinHex, int pet);
// 00000000000000020A0B
std::string swapFrame(const std::string& uinHex, int a, int b);

void vipHeal();
// The VIP heal for a VIP player, otherwise the coin heal of all six pets.
void vipOrCoinHeal();
void hospitalHeal(bool goThere = true, bool comeBack = false);
// Flags for pets 1-6; none given heals all six.
using PetFlags = std::array<bool, 6>;
void coinHeal(std::optional<PetFlags> pets = std::nullopt);
// Pets 1..n.
PetFlags firstPets(int n);
void escapeAll();
void swapPetPositions();

// The skill id (4 hex digits) of the first backpack pet in the slot of the checked one of
// `一号技能`…`四号技能` (slot 4 when none is checked). Empty when the bag has no first pet or
// that slot holds no skill.
std::string chosenSkillCode();
inline constexpr std::array<const char*, 4> kChosenSkillRadios = {"一号技能", "二号技能", "三号技能", "四号技能"};
// Whether one of the four radios is checked.
bool anySkillTicked(const std::array<const char*, 4>& radios);
// The same for another group of four radio buttons; with `fourthWhenNone` false, an
// unchecked group gives an empty code.
std::string skillCodeOfGroup(const std::array<const char*, 4>& radios, bool fourthWhenNone);
// The skill id in slot 1-4 of the first backpack pet, or empty.
std::string firstPetSkill(int slot);

// The global heal policy, the selected item of `全局回血`.
enum class HealPolicy { Vip = 0, Hospital = 1, Coin = 2 };
HealPolicy healPolicy();

// A loop's heal choice "V / H (goThere, comeBack) / P1…Pn".
struct HealChoice {
  bool goThere = true;
  bool comeBack = false;
  int coinPets = 1;  // pets 1..n
};
void healByPolicy(const HealChoice& choice);

// Declares the buttons of the battle helper page, the auto-heal check box and (unless present)
// `全局回血`; binds them; fills the auto-heal hooks of the battle state handler.
void installHeals(Runtime& rt);

}  // namespace jc
