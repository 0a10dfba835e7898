#pragma once
// Rows "等待回复 <frame head> [time-out ms]": the sender pauses until a frame with that head
// arrives for this player.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/packet_text.h"  // kWaitMark, isWaitRow

namespace jc {

struct WaitRow {
  std::string head;                // 16 upper-case hex digits
  std::optional<int64_t> timeout;  // ms; none: until the sender is stopped
};

// Empty for a malformed row: the head is not 16 hex digits, the time-out not digits, or more.
std::optional<WaitRow> parseWaitRow(std::string_view text);
// What 插入等待命令 puts in, for the player to edit: the backpack reply, 3 s.
std::string waitRowTemplate();

// The heads of frames received for one player since the last mark, heard through a tap on
// the received pieces for as long as it lives.
class ReplyWatch {
 public:
  explicit ReplyWatch(std::string uinHex);
  ~ReplyWatch();
  ReplyWatch(const ReplyWatch&) = delete;
  ReplyWatch& operator=(const ReplyWatch&) = delete;

  // Before a frame goes out: only what arrives from here on answers it.
  void mark();
  // Takes one frame with this head heard since the mark.
  bool take(const std::string& head);
  // Returns after `realMs` or as soon as something is heard.
  void waitFor(int64_t realMs);

  struct State;

 private:
  std::shared_ptr<State> state_;
  int tap_ = 0;
};

}  // namespace jc
