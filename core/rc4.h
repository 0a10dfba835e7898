#pragma once
#include <string>
#include <string_view>

namespace jc {

// RC4 keystream XOR; the same call enciphers and deciphers.
std::string rc4(std::string_view key, std::string_view data);

}  // namespace jc
