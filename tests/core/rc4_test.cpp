/*
 * Checks the RC4 function against well-known test vectors and on binary data. RC4 XORs the same
 * keystream both ways, so one call enciphers and a second call with the same key restores the
 * input.
 */
#include "core/rc4.h"

#include <gtest/gtest.h>

#include "core/codec.h"

namespace jc {
namespace {

TEST(Rc4, PublishedVectors) {
  struct Case {
    const char* key;
    const char* plain;
    const char* cipherHex;
  };
  const Case cases[] = {
      {"Key", "Plaintext", "BBF316E8D940AF0AD3"},
      {"Wiki", "pedia", "1021BF0420"},
      {"Secret", "Attack at dawn", "459448701A190F4FA514250A38D4"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bytesToHex(rc4(c.key, c.plain)), c.cipherHex) << c.key;
    EXPECT_EQ(rc4(c.key, hexToBytes(c.cipherHex)), c.plain) << c.key;
  }
}

TEST(Rc4, BinaryDataRoundTrips) {
  std::string data;
  for (int i = 0; i < 1000; ++i) data.push_back(static_cast<char>(i * 7));
  // The explicit length keeps the embedded NUL, so the key is five bytes.
  const std::string key("k\0e\xFFy", 5);
  const std::string enciphered = rc4(key, data);
  EXPECT_NE(enciphered, data);
  EXPECT_EQ(rc4(key, enciphered), data);
  EXPECT_EQ(rc4(key, ""), "");
}

}  // namespace
}  // namespace jc
