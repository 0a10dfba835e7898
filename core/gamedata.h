#pragma once
// Lookup texts deciphered from the data block built into the program.
#include <string>
#include <string_view>

namespace jc {

struct GameData {
  std::string mapList;          // "144:大剧院" lines, CR LF separated
  std::string guessFirstChars;
  std::string guessBank;
  std::string skillBank;
  std::string petNumberBank;
};

// Deciphers the enciphered block in memory and cuts its five sections (UTF-8 text).
GameData decipherGameData(std::string_view enciphered);

// Deciphers a question-bank file's bytes (GBK after deciphering) to UTF-8 text.
std::string decipherQuestionBank(std::string_view fileBytes, std::string_view key);

}  // namespace jc
