// Cutting the received stream into whole frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/codec.h"
#include "core/frame_stream.h"

namespace jc {
namespace {

// A frame with `bodyBytes` bytes of body, each `fill`.
std::string frame(const std::string& head, std::uint32_t bodyBytes, char fill = '\x11') {
  std::string f = hexToBytes(head + "00BC614E00000000");
  for (int shift = 24; shift >= 0; shift -= 8) f += char((bodyBytes >> shift) & 0xFF);
  return f + std::string(bodyBytes, fill);
}

// Feeds the reads in order and collects every piece handed over.
std::vector<std::string> cut(const std::vector<std::string>& reads, FrameStream* stream = nullptr) {
  FrameStream local;
  FrameStream& s = stream ? *stream : local;
  std::vector<std::string> out;
  for (const auto& r : reads) EXPECT_EQ(s.feed(r, &out), FrameStream::Result::Ok);
  return out;
}

TEST(FrameStream, WholeFramesHoweverTheReadsCutThem) {
  const std::string a = frame("9527000000030001", 150);
  const std::string b = frame("9527000000030015", 0);
  const std::string c = frame("95270000000B0067", 1500, '\x22');
  const std::string all = a + b + c;
  std::vector<std::string> bytes;
  for (char ch : all) bytes.emplace_back(1, ch);
  struct Case {
    const char* name;
    std::vector<std::string> reads;
  };
  const Case cases[] = {
      {"one read each", {a, b, c}},
      {"merged", {all}},
      {"split in halves", {a.substr(0, 75), a.substr(75), b + c.substr(0, 9), c.substr(9)}},
      {"cut inside the header", {a + b.substr(0, 17), b.substr(17) + c}},
      {"byte by byte", bytes},
  };
  for (const Case& k : cases) {
    FrameStream s;
    EXPECT_EQ(cut(k.reads, &s), (std::vector<std::string>{a, b, c})) << k.name;
    EXPECT_EQ(s.buffered(), 0u) << k.name;
  }
}

TEST(FrameStream, OutOfStepHandsOverTheReadAndStartsAfresh) {
  const std::string a = frame("9527000000030001", 10);
  const std::string junk = "\x01\x02\x03";
  // Junk at a frame boundary: that read's rest goes over as it came, frames before it whole.
  EXPECT_EQ(cut({a + junk + a}), (std::vector<std::string>{a, junk + a}));
  // The next read starting with a frame is cut again.
  EXPECT_EQ(cut({junk, a}), (std::vector<std::string>{junk, a}));
  // "95" followed by anything but "27" is not a frame.
  const std::string fake = "\x95\x28" + a.substr(2);
  EXPECT_EQ(cut({fake}), (std::vector<std::string>{fake}));
  // A lone 0x95 may be the start of a frame: it waits.
  FrameStream s;
  EXPECT_TRUE(cut({"\x95"}, &s).empty());
  EXPECT_EQ(s.buffered(), 1u);
  EXPECT_EQ(cut({a.substr(1)}, &s), std::vector<std::string>{a});
}

TEST(FrameStream, AnAbsurdLengthIsAProtocolError) {
  FrameStream s;
  std::vector<std::string> out;
  const std::string ok = frame("9527000000030001", 4);
  std::string huge = frame("9527000000030001", 0);
  huge[16] = '\x7F';  // ~2 GB announced
  EXPECT_EQ(s.feed(ok + huge, &out), FrameStream::Result::TooLong);
  EXPECT_EQ(out, std::vector<std::string>{ok});
  EXPECT_EQ(s.buffered(), 0u);
  // The largest allowed body is still a frame.
  std::string big = frame("9527000000030001", 0);
  big[17] = '\x10';  // 1 MiB
  out.clear();
  EXPECT_EQ(s.feed(big, &out), FrameStream::Result::Ok);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(s.buffered(), big.size());
}

TEST(FrameStream, HexFrameComplete) {
  EXPECT_TRUE(hexFrameComplete(bytesToHex(frame("95270000000B0067", 3))));
  EXPECT_FALSE(hexFrameComplete(bytesToHex(frame("95270000000B0067", 3)).substr(0, 44)));
  EXPECT_FALSE(hexFrameComplete("9527"));
  EXPECT_FALSE(hexFrameComplete("95270000000B006700BC614E00000000XYZ00000"));
}

}  // namespace
}  // namespace jc
