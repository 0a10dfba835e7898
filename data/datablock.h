#pragma once
// The enciphered data block built into the program (generated from data/*.txt at build time).
#include <string_view>

namespace jc::data {

std::string_view dataBlock();

}  // namespace jc::data
