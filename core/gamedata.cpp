/*
 * Deciphers the built-in data block and question-bank files with RC4 and converts the GBK result
 * to UTF-8. decipherGameData cuts the deciphered text into five sections, each the text
 * textBetween finds between that section's marker and the shared dashed end line.
 */
#include "core/gamedata.h"

#include "core/codec.h"
#include "core/keys.h"
#include "core/rc4.h"
#include "core/text.h"

namespace jc {

namespace {

constexpr std::string_view kSectionEnd = "-------------------------------------------------";

constexpr std::string_view kMapMarker = "---------------地图------------------------";
constexpr std::string_view kGuessFirstMarker = "---------------猜图首字------------------------";
constexpr std::string_view kGuessBankMarker = "---------------猜图题库------------------------";
constexpr std::string_view kSkillMarker = "---------------技能题库------------------------";
constexpr std::string_view kPetNumberMarker = "---------------宠物编号题库------------------------";

}  // namespace

GameData decipherGameData(std::string_view enciphered) {
  // Deciphered in memory; the block's plain text is GBK and internal text is UTF-8.
  const std::string text = gbkToUtf8(rc4(hexToBytes(kDataBlockKeyHex), enciphered));
  const auto section = [&text](std::string_view marker) {
    return textBetween(text, marker, kSectionEnd);
  };
  GameData data;
  data.mapList = section(kMapMarker);
  data.guessFirstChars = section(kGuessFirstMarker);
  data.guessBank = section(kGuessBankMarker);
  data.skillBank = section(kSkillMarker);
  data.petNumberBank = section(kPetNumberMarker);
  return data;
}

std::string decipherQuestionBank(std::string_view fileBytes, std::string_view key) {
  // Unlike the data block key, this key is used as given, not hex-decoded.
  return gbkToUtf8(rc4(key, fileBytes));
}

}  // namespace jc
