#pragma once
// Reply frames of the stand-in game server, built as upper-case hex text.
#include <cstdint>
#include <string>
#include <string_view>

#include "standin/standin.h"

namespace jc::standin::replies {

// Frame heads (magic, aux word, command) of the frames the stand-in sends.
inline constexpr const char* kWrapper = "9527000000010002";
inline constexpr const char* kLogin = "9527000000030001";
inline constexpr const char* kMapChange = "9527000000030004";
inline constexpr const char* kCharacter = "9527000000030015";
inline constexpr const char* kOnlineTime = "9527000000030033";
inline constexpr const char* kBattleEnter = "95270000000B0001";
inline constexpr const char* kBattleStart = "95270000000B0002";
inline constexpr const char* kBattleTurn = "95270000000B0003";
inline constexpr const char* kBattleResult = "95270000000B0004";
inline constexpr const char* kBackpack = "95270000000B0069";

// Outcome words of the battle result body; the defeat word follows zeros, which makes the
// "00000300010" the client searches for.
inline constexpr const char* kVictoryWord = "03000200";
inline constexpr const char* kDefeatWord = "03000100";
inline constexpr const char* kEscapeWord = "01040000";

std::string hexNumber(std::uint64_t value, int digits);
// GBK bytes of a UTF-8 text, cut at a character boundary to `bytes` and zero-padded, as hex.
std::string gbkField(std::string_view utf8, std::size_t bytes);
// head + uin + serial + body length (computed) + body.
std::string frame(std::string_view head, std::uint32_t uin, std::string_view bodyHex,
                  std::uint32_t serial = 0);

std::string login(const Scenario& s, std::uint32_t uin, std::uint16_t server, std::uint16_t map);
std::string wrap(std::uint32_t uin, const std::string& innerHex);
std::string loginRefusal(std::uint32_t uin, Refusal refusal);
std::string refusalText(Refusal refusal);  // UTF-8
std::string character(const Scenario& s, std::uint32_t uin);
std::string onlineTime(std::uint32_t uin, std::uint16_t seconds);
std::string battleEnter(std::uint32_t uin, std::string_view enterBodyHex);
std::string battleStart(std::uint32_t uin);
std::string battleTurn(std::uint32_t uin, int turn, std::string_view actionHex);
std::string battleResult(const Scenario& s, std::uint32_t uin, bool escaped);
std::string mapChange(const Scenario& s, std::uint32_t uin, std::uint16_t target,
                      std::uint16_t previous, bool refused);
std::string backpack(const Scenario& s, std::uint32_t uin);

}  // namespace jc::standin::replies
