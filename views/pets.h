#pragma once
// Pet pages from the game server: the backpack page (000B0069), the storage page (000B0067),
// a stored pet's view (000B0012) and the skill list of a backpack pet (000B000D). The parsers
// are pure functions; the handlers run them on the GUI thread and fill the records and windows.
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/pets.h"

namespace jc {

struct Runtime;

// The backpack window; the storage window is kStorageForm ("宠物仓库", session/dispatcher.h).
inline constexpr const char* kBackpackForm = "宠物背包";

// Experience needed for a level ("30" -> "14250"); empty when the table has no such level.
// Level 100 gives "0".
std::string experienceForLevel(std::string_view level);
// Name of pet species `number` (leading zeros ignored) in a pet bank of "『<number><name>』"
// entries; empty when the bank has no entry for exactly that number.
std::string petNameIn(std::string_view petBank, std::string_view number);
// Name of skill `id` (4 hex digits) in a skill bank of "<id>-<name>" CR LF lines; empty when
// missing.
std::string skillNameIn(std::string_view skillBank, std::string_view id);

// The whole backpack page. A count outside 0-6 gives a bag without slots.
PetBag parseBackpackPage(std::string_view hex, std::string_view petBank, std::string_view skillBank);

struct StorageParse {
  std::vector<StorageEntry> rows;
  bool badEntry = false;  // an entry's number was not hex: the page must be requested again
};
StorageParse parseStoragePage(std::string_view hex, std::string_view petBank);

struct StoragePetView {
  std::string number;  // padded to 3
  std::array<std::string, 4> skillNames;
  std::array<std::string, 4> skillPp;
};
StoragePetView parseStoragePet(std::string_view hex, std::string_view skillBank);

struct LearnableSkill {
  std::string name;
  std::string id;  // 4 hex digits
};
std::vector<LearnableSkill> parseSkillList(std::string_view hex, std::string_view skillBank);

// Handlers the receive dispatcher calls (GUI thread).
void handleBackpackPage(const std::string& hex);
void handleStoragePage(const std::string& hex);
void handleStoragePet(const std::string& hex);
void handleSkillList(const std::string& hex);

// Shows pet `index` (1-6) in the backpack window and asks for its skill list; nothing without
// slots. GUI thread.
void selectPet(int index);
void requestBackpackPage();
void requestStoragePage();

// Declares the backpack and storage windows (not yet open), the main window's buttons that
// open them, and binds their commands (pet_windows.cpp).
void installPetWindows(Runtime& rt);

// Registers the four handlers with the receive dispatcher and installs the pet windows.
void installPets(Runtime& rt);

}  // namespace jc
