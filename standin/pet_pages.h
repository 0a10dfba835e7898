#pragma once
// Pet pages of the stand-in game server: storage page, stored pet view and skill list, as
// upper-case hex text. The backpack page is replies::backpack.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "standin/standin.h"

namespace jc::standin::petpages {

inline constexpr const char* kStoragePage = "95270000000B0067";
inline constexpr const char* kStoragePet = "95270000000B0012";
inline constexpr const char* kSkillList = "95270000000B000D";

// A storage page of this many hex digits or more is written in two pieces, the first of at
// least this size, as the game server's long pages arrive.
inline constexpr std::size_t kLongPage = 2880;

std::string storagePage(const Scenario& s, std::uint32_t uin);
// The storage page as the writes that carry it: one, or two for a long page.
std::vector<std::string> storagePieces(const Scenario& s, std::uint32_t uin);
// Reply to "view": requestBody = 00010000 number(4) key(8).
std::string storagePet(const Scenario& s, std::uint32_t uin, std::string_view requestBody);
// Reply to the skill-list request: requestBody = 0000 number(4) 0 slot digit.
std::string skillList(const Scenario& s, std::uint32_t uin, std::string_view requestBody);

// What the server writes for one of the pet commands above; empty for any other command.
std::vector<std::string> reply(const Scenario& s, std::uint32_t uin, std::uint32_t command,
                               std::string_view bodyHex);

// `count` stored pets with distinct keys and numbers from a small set (tests, long pages).
std::vector<Pet> storedPets(int count);

}  // namespace jc::standin::petpages
