// The frame reassembler fed the input in reads of fuzzer-chosen sizes: nothing is lost,
// duplicated or reordered, and every whole frame handed over is exactly as long as its
// header says.
#include <vector>

#include "core/frame_stream.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  jc::fuzz::Input in(data, size);
  // The first bytes choose the read sizes (cycled), the rest is the stream.
  std::vector<std::size_t> reads;
  for (std::uint8_t n = in.byte() % 8 + 1; n > 0; --n) reads.push_back(in.byte() % 64 + 1);
  const std::string_view stream = in.rest();

  jc::FrameStream fs;
  std::string handed;
  std::size_t fed = 0;
  for (std::size_t r = 0; fed < stream.size(); ++r) {
    const std::string_view read = stream.substr(fed, reads[r % reads.size()]);
    fed += read.size();
    std::vector<std::string> pieces;
    const auto result = fs.feed(read, &pieces);
    for (const std::string& p : pieces) {
      FUZZ_CHECK(!p.empty());
      const bool framed = p.size() >= 2 && static_cast<unsigned char>(p[0]) == 0x95 &&
                          static_cast<unsigned char>(p[1]) == 0x27;
      // A piece that starts like a frame is one whole frame.
      if (framed) {
        FUZZ_CHECK(p.size() >= jc::kFrameHeaderBytes);
        FUZZ_CHECK(p.size() == jc::kFrameHeaderBytes + jc::frameBodyLength(p));
      }
      handed += p;
    }
    if (result == jc::FrameStream::Result::TooLong) {
      // What was handed over is still an unchanged start of the stream.
      FUZZ_CHECK(stream.substr(0, handed.size()) == handed);
      return 0;
    }
    FUZZ_CHECK(handed.size() + fs.buffered() == fed);
    FUZZ_CHECK(stream.substr(0, handed.size()) == handed);
  }
  // What is held back is the start of one frame whose rest has not come.
  if (fs.buffered() > 0) {
    const std::string_view held = stream.substr(handed.size());
    FUZZ_CHECK(static_cast<unsigned char>(held[0]) == 0x95);
    FUZZ_CHECK(held.size() < jc::kFrameHeaderBytes ||
               held.size() < jc::kFrameHeaderBytes + jc::frameBodyLength(held));
  }
  return 0;
}
