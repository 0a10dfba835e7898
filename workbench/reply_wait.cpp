/*
 * Parses wait rows and watches received frames for the heads they name. parseWaitRow takes one or
 * two words after the mark: a head that it upper-cases, and an optional all-digit time-out capped
 * at kMaxEditNumber. ReplyWatch installs a frame tap whose lambda shares State; each received
 * piece is walked frame by frame, and the heads of frames whose uin field matches uinHex are
 * queued, at most 256. The sender calls mark before sending, take to use up a matching head, and
 * waitFor to sleep until a new arrival or the time-out.
 */
#include "workbench/reply_wait.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <deque>
#include <mutex>
#include <vector>

#include "battle/loop.h"
#include "core/codec.h"
#include "core/frames.h"
#include "session/traffic.h"

namespace jc {

namespace {

// Offsets in hex digits: the head is the first 16, the uin starts at 16, an 8-digit hex body
// length at 32, the body at 40.
constexpr std::string_view kMagic = "9527";
constexpr std::size_t kHeadDigits = 16;
constexpr std::size_t kUinAt = 16;
constexpr std::size_t kLengthAt = 32;
constexpr std::size_t kBodyAt = 40;
// Unanswered frames the server pushes on its own must not pile up during a long pass.
constexpr std::size_t kMaxHeard = 256;

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    // find_first_of gives npos at the end of the text, clamped to its size.
    const std::size_t end = std::min(text.find_first_of(" \t", at), text.size());
    if (end > at) out.push_back(text.substr(at, end - at));
    at = end;
  }
  return out;
}

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The next frame start at an even offset from `at`: an out-of-step piece is searched on.
std::size_t nextFrame(std::string_view hex, std::size_t at) {
  while ((at = hex.find(kMagic, at)) != std::string_view::npos && at % 2 != 0) ++at;
  // An odd offset starts mid-byte, so the search moves one digit on; npos when no frame start is
  // left.
  return at;
}

}  // namespace

std::optional<WaitRow> parseWaitRow(std::string_view text) {
  if (!isWaitRow(text)) return std::nullopt;
  const auto w = words(text.substr(kWaitMark.size()));
  // More than two words, or a first word that fails isHexField, rejects the row.
  if (w.empty() || w.size() > 2 || !isHexField(w[0], kHeadDigits)) return std::nullopt;
  WaitRow row;
  row.head = std::string(w[0]);
  std::transform(row.head.begin(), row.head.end(), row.head.begin(),
                 [](unsigned char c) { return char(std::toupper(c)); });
  if (w.size() == 2) {
    if (!allDigits(w[1])) return std::nullopt;
    row.timeout = std::min<int64_t>(leadingInt(w[1]), kMaxEditNumber);
  }
  return row;
}

std::string waitRowTemplate() {
  return std::string(kWaitMark) + " " + std::string(frameTemplate(FrameKind::Backpack).head) + " 3000";
}

struct ReplyWatch::State {
  std::string uinHex;
  std::mutex mutex;
  std::condition_variable heardCv;
  std::deque<std::string> heard;
  uint64_t arrivals = 0;

  // A read's worth may hold several frames: each is walked by its length field.
  void hear(std::string_view hex) {
    std::vector<std::string> heads;
    for (std::size_t at = nextFrame(hex, 0); at != std::string_view::npos && at + kBodyAt <= hex.size();) {
      // A frame counts when its uin field starts with uinHex; with an empty uinHex none is
      // recorded, though frames are still walked.
      if (!uinHex.empty() && hex.substr(at + kUinAt, uinHex.size()) == uinHex) heads.emplace_back(hex.substr(at, kHeadDigits));
      uint64_t bodyBytes = 0;
      const char* digits = hex.data() + at + kLengthAt;
      // Example: length digits "00000010" give 16 body bytes, so the next frame is expected at at
      // + 40 + 32; a length that is not 8 hex digits or runs past the piece falls back to
      // searching after this magic.
      const auto [end, ec] = std::from_chars(digits, digits + 8, bodyBytes, 16);
      const uint64_t next = at + kBodyAt + 2 * bodyBytes;
      at = ec == std::errc() && end == digits + 8 && next <= hex.size() ? std::size_t(next)
                                                                       : nextFrame(hex, at + kMagic.size());
    }
    if (heads.empty()) return;
    {
      std::lock_guard lock(mutex);
      // When more than kMaxHeard heads are held, the oldest are dropped.
      for (auto& h : heads) heard.push_back(std::move(h));
      while (heard.size() > kMaxHeard) heard.pop_front();
      // Counts pieces that yielded heads, not heads; waitFor wakes on its change.
      ++arrivals;
    }
    heardCv.notify_all();
  }
};

ReplyWatch::ReplyWatch(std::string uinHex) : state_(std::make_shared<State>()) {
  state_->uinHex = std::move(uinHex);
  // The tap holds the state: a piece read while the watch goes away still finds it.
  tap_ = addFrameTap([state = state_](Direction d, std::string_view hex) {
    if (d == Direction::Received) state->hear(hex);
  });
}

ReplyWatch::~ReplyWatch() { removeFrameTap(tap_); }

void ReplyWatch::mark() {
  std::lock_guard lock(state_->mutex);
  // Earlier heads are discarded, so only replies arriving after the mark count.
  state_->heard.clear();
}

bool ReplyWatch::take(const std::string& head) {
  std::lock_guard lock(state_->mutex);
  auto& heard = state_->heard;
  const auto it = std::find(heard.begin(), heard.end(), head);
  if (it == heard.end()) return false;
  // Only the first matching head is removed; duplicates stay for later waits.
  heard.erase(it);
  return true;
}

void ReplyWatch::waitFor(int64_t realMs) {
  std::unique_lock lock(state_->mutex);
  // Read under the lock; the predicate sends a wake-up with no new arrival back to sleep, and the
  // wait ends at realMs either way.
  const uint64_t before = state_->arrivals;
  state_->heardCv.wait_for(lock, std::chrono::milliseconds(realMs),
                           [&] { return state_->arrivals != before; });
}

}  // namespace jc
