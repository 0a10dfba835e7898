/*
 * Splits a binary byte stream into frames. Each frame has a 20-byte header that starts with the
 * bytes 0x95 0x27 and carries the body length big-endian in bytes 16-19. feed appends each read to
 * buffer_, and start_ marks the first byte not yet handed out. Whole frames are copied out as
 * strings, and an unfinished tail waits for the next call. reset drops both buffer_ and start_.
 */
#include "core/frame_stream.h"

namespace jc {

namespace {

constexpr unsigned char kMagic0 = 0x95;
constexpr unsigned char kMagic1 = 0x27;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::uint32_t frameBodyLength(std::string_view b) {
  if (b.size() < kFrameHeaderBytes) return 0;
  auto at = [&](std::size_t i) { return std::uint32_t(static_cast<unsigned char>(b[i])); };
  // Example: bytes 16-19 of 00 00 01 02 give a body of 258 bytes.
  return at(16) << 24 | at(17) << 16 | at(18) << 8 | at(19);
}

bool hexFrameComplete(std::string_view hex) {
  if (hex.size() < 2 * kFrameHeaderBytes) return false;
  std::uint64_t length = 0;
  // Digits 33-40 of the hex header hold the length, read as eight hex digits.
  for (std::size_t i = 32; i < 40; ++i) {
    const int v = hexValue(hex[i]);
    if (v < 0) return false;
    length = length << 4 | std::uint64_t(v);
  }
  // Each body byte is two digits. A header announcing length 10 therefore needs at least 2 * (20 +
  // 10) = 60 digits.
  return hex.size() >= 2 * (kFrameHeaderBytes + length);
}

FrameStream::Result FrameStream::feed(std::string_view bytes, std::vector<std::string>* out) {
  // Clears what was left after a non-frame piece or an overlong header.
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  }
  buffer_.append(bytes);
  Result result = Result::Ok;
  while (start_ < buffer_.size()) {
    const std::string_view rest = std::string_view(buffer_).substr(start_);
    const bool magic = static_cast<unsigned char>(rest[0]) == kMagic0 &&
                       (rest.size() < 2 || static_cast<unsigned char>(rest[1]) == kMagic1);
    if (!magic) {
      // Out of step: hand over what is left as it came; the next read starts afresh.
      out->emplace_back(rest);
      start_ = buffer_.size();
      break;
    }
    if (rest.size() < kFrameHeaderBytes) break;
    const std::uint32_t body = frameBodyLength(rest);
    if (body > kMaxFrameBodyBytes) {
      result = Result::TooLong;
      // Drops everything buffered without emitting it. Frames cut earlier in this call are already
      // in out.
      start_ = buffer_.size();
      break;
    }
    const std::size_t whole = kFrameHeaderBytes + body;
    if (rest.size() < whole) break;
    out->emplace_back(rest.substr(0, whole));
    start_ += whole;
  }
  // Keep only the unfinished frame; a long page arriving byte by byte stays linear.
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  } else if (start_ > 4096 && start_ * 2 > buffer_.size()) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  return result;
}

void FrameStream::reset() {
  buffer_.clear();
  start_ = 0;
}

}  // namespace jc
