#include "workbench/recording.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/frames.h"
#include "session/traffic.h"
#include "shell/runtime.h"
#include "workbench/packet_file.h"
#include "workbench/packet_list.h"
#include "workbench/workbench.h"

namespace jc {

namespace {

constexpr const char* kRecord = "开始录制";
constexpr const char* kStopRecord = "停止录制";

thread_local bool t_notRecorded = false;

// Filled on the senders' threads, emptied into the list on the GUI thread.
struct Recorder {
  std::mutex mutex;
  bool on = false;
  bool flushQueued = false;  // one hand-over in the GUI queue takes everything that came since
  // The newest frame waits for the next one: a row's interval is the pause the sender takes
  // after it, so it is the gap to the frame that followed.
  std::optional<PacketRow> held;
  int64_t heldAt = 0;
  std::vector<PacketRow> pending;
  int recorded = 0;
  int tap = 0;  // GUI thread only
};

Recorder& recorder() {
  static Recorder r;
  return r;
}

// The gateway header is no frame, and the log-in frame carries the session key: neither
// belongs in a list that may be shared or replayed.
bool worthRecording(std::string_view hex) {
  return hex.starts_with("9527") && !hex.starts_with(frameTemplate(FrameKind::Login).head);
}

void flush() {
  Recorder& r = recorder();
  std::vector<PacketRow> rows;
  {
    std::lock_guard lock(r.mutex);
    rows.swap(r.pending);
    r.flushQueued = false;
  }
  if (rows.empty()) return;
  packets::append(std::move(rows));
  packets::refreshPacketCount();
}

void heard(Direction direction, std::string_view hex) {
  if (direction != Direction::Sent || t_notRecorded || !worthRecording(hex)) return;
  PacketRow row{std::string(hex), classifyPacket(std::string(hex)), ""};
  Recorder& r = recorder();
  bool post = false;
  {
    std::lock_guard lock(r.mutex);
    if (!r.on) return;
    // Read under the lock, so frames from two threads get their intervals in the list's order.
    const int64_t now = clock().nowMs();
    ++r.recorded;
    const bool hadOne = r.held.has_value();
    if (hadOne) {
      r.held->interval = std::to_string(std::max<int64_t>(0, now - r.heldAt));
      r.pending.push_back(std::move(*r.held));
    }
    r.held = std::move(row);
    r.heldAt = now;
    if (!hadOne) return;
    post = !r.flushQueued;
    r.flushQueued = true;
  }
  if (post) runOnGui(flush);
}

void setRecording(bool on) {
  mainForm().setEnabled(kRecord, !on);
  mainForm().setEnabled(kStopRecord, on);
}

void startRecording() {
  if (!mainForm().enabled(kRecord)) return;
  Recorder& r = recorder();
  {
    std::lock_guard lock(r.mutex);
    r.on = true;
    r.held.reset();
    r.recorded = 0;
  }
  if (r.tap == 0) r.tap = addFrameTap(heard);
  setRecording(true);
  setStatus("正在录制封包,发出的封包将加入封包列表");
}

void stopRecording() {
  if (!mainForm().enabled(kStopRecord)) return;
  Recorder& r = recorder();
  int recorded = 0;
  {
    std::lock_guard lock(r.mutex);
    r.on = false;
    recorded = r.recorded;
    // The last frame: nothing followed it while recording.
    if (r.held) {
      r.held->interval = "0";
      r.pending.push_back(std::move(*r.held));
      r.held.reset();
    }
  }
  removeFrameTap(r.tap);
  r.tap = 0;
  flush();
  setRecording(false);
  setStatus("录制已停止,录得" + std::to_string(recorded) + "个封包");
}

}  // namespace

NotRecorded::NotRecorded() : outer_(t_notRecorded) { t_notRecorded = true; }
NotRecorded::~NotRecorded() { t_notRecorded = outer_; }

void installRecording(Runtime& rt) {
  // A fresh program: nothing of an earlier one's recording is left to arrive.
  Recorder& r = recorder();
  if (r.tap != 0) removeFrameTap(r.tap);
  {
    std::lock_guard lock(r.mutex);
    r.on = false;
    r.flushQueued = false;
    r.held.reset();
    r.pending.clear();
    r.tap = 0;
  }
  rt.events.on(kMainForm, kRecord, EventKind::Click, [](const Event&) { startRecording(); });
  rt.events.on(kMainForm, kStopRecord, EventKind::Click, [](const Event&) { stopRecording(); });
}

}  // namespace jc
