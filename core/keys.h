#pragma once
// The two fixed RC4 keys; the build enciphers the shipped data with the same constants.
#include <string_view>

namespace jc {

// Key of the built-in data block: 9 ASCII characters kept as hex, turned into the key with hexToBytes.
inline constexpr std::string_view kDataBlockKeyHex = "4C616E44756F236A63";

// Key of the question-bank file: two ASCII letters; bank files made for the program use it too.
inline constexpr std::string_view kQuestionBankKey = "Jc";

}  // namespace jc
