/*
 * Enciphers or deciphers a byte string with RC4. The key schedule permutes a 256-entry table, and
 * then each data byte is XORed with the next keystream byte drawn from that table.
 */
#include "core/rc4.h"

#include <array>
#include <cstdint>
#include <utility>

namespace jc {

std::string rc4(std::string_view key, std::string_view data) {
  std::array<std::uint8_t, 256> s{};
  for (int i = 0; i < 256; ++i) s[i] = static_cast<std::uint8_t>(i);

  // An empty key leaves the identity permutation; the keystream is still well defined.
  if (!key.empty()) {
    std::uint8_t j = 0;
    for (std::size_t i = 0; i < 256; ++i) {
      // The key bytes repeat cyclically, and the uint8_t casts make j wrap modulo 256.
      j = static_cast<std::uint8_t>(j + s[i] + static_cast<std::uint8_t>(key[i % key.size()]));
      std::swap(s[i], s[j]);
    }
  }

  std::string out(data.size(), '\0');
  std::uint8_t i = 0;
  std::uint8_t j = 0;
  for (std::size_t k = 0; k < data.size(); ++k) {
    i = static_cast<std::uint8_t>(i + 1);
    j = static_cast<std::uint8_t>(j + s[i]);
    std::swap(s[i], s[j]);
    const std::uint8_t ks = s[static_cast<std::uint8_t>(s[i] + s[j])];
    out[k] = static_cast<char>(static_cast<std::uint8_t>(data[k]) ^ ks);
  }
  return out;
}

}  // namespace jc
