#pragma once
// Cuts the received byte stream into whole frames by the header's body length, so a frame
// split over several reads arrives whole and frames that arrived together arrive one by one.
// A stream that does not start with the magic at a frame boundary falls back to handing over
// what was read as one piece and starts afresh with the next read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace jc {

inline constexpr std::size_t kFrameHeaderBytes = 20;
// Far above the longest page the game sends; a longer frame is a broken or hostile peer.
inline constexpr std::uint32_t kMaxFrameBodyBytes = 1u << 20;

class FrameStream {
 public:
  enum class Result { Ok, TooLong };

  // Adds the bytes of one read and appends every piece now ready to `out`, in order: whole
  // frames, or (when the stream is out of step) the rest of what was read as one piece.
  // TooLong: a header announces a body above kMaxFrameBodyBytes; nothing more is cut.
  Result feed(std::string_view bytes, std::vector<std::string>* out);

  // Bytes held back: the start of a frame whose rest has not arrived.
  std::size_t buffered() const { return buffer_.size() - start_; }
  void reset();

 private:
  std::string buffer_;
  std::size_t start_ = 0;  // first byte not yet handed over
};

// Body length from a frame's header; 0 for a text shorter than the header.
std::uint32_t frameBodyLength(std::string_view frameBytes);
// The hex text holds at least as many digits as its header announces.
bool hexFrameComplete(std::string_view frameHex);

}  // namespace jc
