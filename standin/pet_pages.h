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

// Pet moves: they answer nothing; the backpack and storage pages requested next show them.
// Bodies as the client sends them (bag positions 1-6 are bytes "0k"):
//   0x000B000C swap     A(2) B(2)                  ("首选" is pet k with position 1)
//   0x000B0014 to storage  k(2)
//   0x000B0013 take        0000 number(4) key(8) 00   (after a 0x000B000A refresh)
//   0x000B0015 release     0000 number(4) key(8)
//   0x000B0052 train       k(2): the pet's level grows by one, up to 100
//   0x000B000E skill       0000 number(4) k(2) slot(2) skill id(4)
enum class Move { NotAMove, Done, Refused };
// Changes `s` as the game would; a refused move (wrong body length, no such position or key,
// number not the pet's, full bag, level 100, skill not learnable or already known) changes
// nothing.
Move applyMove(Scenario& s, std::uint32_t command, std::string_view bodyHex);
bool isMove(std::uint32_t command);

inline constexpr const char* kScene = "95270000000F0004";
inline constexpr const char* kSceneEnd = "95270000000F0007";
inline constexpr std::size_t kMaxSceneMonsters = 15;
// Body: count(8) map(4), then per monster number(4) level(2) x(4) y(4): 7 bytes, the species
// first. The client reads the count from body digit 8, entries from body digit 13.
std::string sceneFrame(const Scenario& s, std::uint32_t uin, std::uint16_t map);
// The frame that follows a scene list on command; its body starts with "9527F07".
std::string sceneEndFrame(std::uint32_t uin);

// `count` stored pets with distinct keys and numbers from a small set (tests, long pages).
std::vector<Pet> storedPets(int count);

}  // namespace jc::standin::petpages
