#include "session/dispatcher.h"

#include <array>
#include <optional>
#include <deque>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

#include "core/codec.h"
#include "core/frame_stream.h"
#include "core/frames.h"
#include "core/session.h"
#include "session/connection.h"
#include "session/protocol_guard.h"
#include "session/traffic.h"
#include "shell/runtime.h"

namespace jc {

namespace {

constexpr std::size_t kSlots = static_cast<std::size_t>(ReceiveSlot::Count_);
using Handlers = std::array<ReceiveHandler, kSlots>;

std::mutex g_handlersMutex;
std::shared_ptr<const Handlers> g_handlers = std::make_shared<Handlers>();

std::mutex g_pendingMutex;
std::atomic<bool> g_pending{false};
std::string g_pendingText;

// Pieces waiting to be dispatched (GUI thread). A handler that pauses runs a nested event loop
// in which newer pieces are dispatched; beyond kMaxDepth levels they wait here and run, in
// order, as the stack unwinds.
constexpr int kMaxDepth = 3;
constexpr std::size_t kMaxBacklogBytes = 8u << 20;
struct Queued {
  std::string hex;
  std::shared_ptr<const std::string> delivery;  // every piece of the same read
};
struct Backlog {
  std::deque<Queued> pieces;
  std::size_t bytes = 0;
  int depth = 0;
  bool held = false;
  std::shared_ptr<const std::string> delivery = std::make_shared<const std::string>();
};
Backlog& backlog() {
  static Backlog* b = new Backlog;
  return *b;
}

// One level of dispatch with its read's pieces as the delivery.
struct DeliveryScope {
  explicit DeliveryScope(std::shared_ptr<const std::string> d)
      : outer(std::exchange(backlog().delivery, std::move(d))) {
    ++backlog().depth;
  }
  ~DeliveryScope() {
    --backlog().depth;
    backlog().delivery = std::move(outer);
  }
  DeliveryScope(const DeliveryScope&) = delete;
  DeliveryScope& operator=(const DeliveryScope&) = delete;
  std::shared_ptr<const std::string> outer;
};


// A frame whose length field disagrees with its bytes: the layout has changed under us.
void checkLength(const std::string& hex) {
  if (hex.size() < 40 || hex.compare(0, 4, "9527") != 0) return;
  const std::size_t declared = std::size_t(std::stoul(hex.substr(32, 8), nullptr, 16));
  const std::size_t actual = (hex.size() - 40) / 2;
  if (declared != actual)
    protocolMismatch("长度字段与数据不符: " + hex.substr(0, 16) + " 长度" + std::to_string(declared) + " 实际" +
                     std::to_string(actual));
}

std::shared_ptr<const Handlers> handlers() {
  std::lock_guard lock(g_handlersMutex);
  return g_handlers;
}

// One chunk with the facts several rows need, computed at most once.
class Chunk {
 public:
  explicit Chunk(const std::string& hex) : hex(hex) {}

  // Digits pos1.. (1-based) equal `code`.
  bool at(std::size_t pos1, std::string_view code) const {
    return hex.size() >= pos1 - 1 + code.size() &&
           std::memcmp(hex.data() + pos1 - 1, code.data(), code.size()) == 0;
  }
  bool shortCode(std::string_view code) const { return at(12, code); }
  bool contains(std::string_view text) const { return hex.find(text) != std::string::npos; }
  const std::string& uinHex() const {
    if (!uinRead_) {
      uin_ = sessionState().session.read([](const Session& s) { return s.uinHex; });
      uinRead_ = true;
    }
    return uin_;
  }

  const std::string& hex;

 private:
  mutable bool uinRead_ = false;
  mutable std::string uin_;
};

void call(const Handlers& h, ReceiveSlot slot, const std::string& text) {
  const ReceiveHandler& fn = h[static_cast<std::size_t>(slot)];
  if (fn) fn(text);
}

void keepStoragePage(const std::string& hex) {
  std::lock_guard lock(g_pendingMutex);
  g_pendingText = hex;
  g_pending = true;
}

std::string pendingStoragePage() {
  std::lock_guard lock(g_pendingMutex);
  return g_pendingText;
}

void islandAnnouncement(const std::string& hex) {
  const std::size_t n = std::min<std::size_t>(hex.size(), 124);
  setStatus("迷之岛答题开启提示[" + readGbkName(std::string_view(hex).substr(hex.size() - n)) + "]");
}

struct Row {
  bool (*test)(const Chunk&);
  void (*run)(const Chunk&, const Handlers&);
  // Also offered chunks that do not start with "95" (the rest of a frame).
  bool midFrame = false;
};

// The table, in the order the rows run. Positions are 1-based hex digits of the chunk;
// positional tests see only the first frame of a chunk, "contains" tests all of it.
const std::array<Row, 16> kRows{{
    // 1: digits 9-16 "000320E9": the guess-picture contest starts in a minute
    {[](const Chunk& c) { return c.at(9, rx::kContestAnnounce); },
     [](const Chunk& c, const Handlers& h) { call(h, ReceiveSlot::ContestAnnounce, c.hex); }},
    // 2: contest running: it sees every chunk first
    {[](const Chunk&) { return receiveRoutes().contestMode.load(); },
     [](const Chunk& c, const Handlers& h) { call(h, ReceiveSlot::Contest, c.hex); }},
    // 3: 0x00010002 wrapper over 150 digits: the log-in reply starts at digit 57
    {[](const Chunk& c) { return c.shortCode(rx::kWrapper) && c.hex.size() > 150; },
     [](const Chunk& c, const Handlers& h) { call(h, ReceiveSlot::LoginResult, c.hex.substr(56)); }},
    // 4: 0x00030001 log-in reply
    {[](const Chunk& c) { return c.shortCode(rx::kLoginReply); },
     [](const Chunk& c, const Handlers& h) { call(h, ReceiveSlot::LoginResult, c.hex); }},
    // 5: 0x00030015 character information
    {[](const Chunk& c) { return c.shortCode(rx::kCharacterInfo); },
     [](const Chunk& c, const Handlers& h) { call(h, ReceiveSlot::CharacterInfo, c.hex); }},
    // 6: digits 25-56: serial 0, body length 10, eight zero bytes: the online time
    {[](const Chunk& c) { return c.at(25, rx::kOnlineTimeMarker); },
     [](const Chunk& c, const Handlers& h) { call(h, ReceiveSlot::OnlineTime, c.hex); }},
    // 7: 0x000B0069 backpack page, unless a parse runs or the server refused
    {[](const Chunk& c) {
       return c.shortCode(rx::kPetBag) && !receiveRoutes().backpackParsing &&
              !c.contains(rx::kBagRequestFailed);
     },
     [](const Chunk& c, const Handlers& h) { call(h, ReceiveSlot::PetBag, c.hex); }},
    // 8: the rest of a long storage page: joined to the kept first part
    {[](const Chunk&) {
       return g_pending && !receiveRoutes().storageParsing && storageWindowExists();
     },
     [](const Chunk& c, const Handlers& h) {
       call(h, ReceiveSlot::StoragePage, pendingStoragePage() + c.hex);
     },
     true},
    // 9: 0x000B0012 a pet of the storage
    {[](const Chunk& c) { return c.shortCode(rx::kStoragePet) && storageWindowExists(); },
     [](const Chunk& c, const Handlers& h) { call(h, ReceiveSlot::StoragePet, c.hex); }},
    // 10: 0x000B0067 storage page; a long one whose rest has not come waits for it
    {[](const Chunk& c) {
       return c.shortCode(rx::kStoragePage) && !receiveRoutes().storageParsing &&
              storageWindowExists();
     },
     [](const Chunk& c, const Handlers& h) {
       if (c.hex.size() < kLongStoragePage || hexFrameComplete(c.hex))
         call(h, ReceiveSlot::StoragePage, c.hex);
       else
         keepStoragePage(c.hex);
     }},
    // 11: 0x000B000D
    {[](const Chunk& c) { return c.shortCode(rx::kPetB000D); },
     [](const Chunk& c, const Handlers& h) { call(h, ReceiveSlot::PetB000D, c.hex); }},
    // 12: any 0x000B000x frame anywhere in the chunk: battle progress
    {[](const Chunk& c) { return c.contains(rx::kBattleAny); },
     [](const Chunk& c, const Handlers& h) { call(h, ReceiveSlot::BattleState, c.hex); }},
    // 13: 0x00030004 map change over 120 digits
    {[](const Chunk& c) { return c.shortCode(rx::kMapChange) && c.hex.size() > 120; },
     [](const Chunk& c, const Handlers& h) { call(h, ReceiveSlot::MapChange, c.hex); }},
    // 14: island sign-up text + 0x00030024 for this player: announce on the status line
    {[](const Chunk& c) {
       return c.contains(rx::kIslandSignUp) &&
              c.contains(headWithUin(rx::kIslandAnnounce, c.uinHex()));
     },
     [](const Chunk& c, const Handlers&) { islandAnnouncement(c.hex); }},
    // 15: island quiz running: it sees every chunk
    {[](const Chunk&) { return receiveRoutes().islandMode.load(); },
     [](const Chunk& c, const Handlers& h) { call(h, ReceiveSlot::Island, c.hex); }},
    // 16: scene detection on and a 0x000F0004 scene list for this player
    {[](const Chunk& c) {
       return receiveRoutes().sceneDetection &&
              c.contains(headWithUin(rx::kSceneMonsters, c.uinHex()));
     },
     [](const Chunk& c, const Handlers& h) { call(h, ReceiveSlot::Scene, c.hex); }},
}};

}  // namespace

void setReceiveHandler(ReceiveSlot slot, ReceiveHandler handler) {
  const auto i = static_cast<std::size_t>(slot);
  if (i >= kSlots) return;
  std::lock_guard lock(g_handlersMutex);
  auto next = std::make_shared<Handlers>(*g_handlers);
  (*next)[i] = std::move(handler);
  g_handlers = std::move(next);
}

ReceiveRoutes& receiveRoutes() {
  static ReceiveRoutes routes;
  return routes;
}

bool storagePagePending() { return g_pending; }

void clearPendingStoragePage() {
  std::lock_guard lock(g_pendingMutex);
  g_pending = false;
  g_pendingText.clear();
}

bool storageWindowExists() {
  Model& model = runtime().model;
  return model.hasForm(kStorageForm) && model.form(kStorageForm).state().exists;
}

void dispatchChunk(const std::string& hexText) {
  // Called directly (tests, benchmarks): the chunk is its own delivery.
  std::optional<DeliveryScope> own;
  if (backlog().depth == 0) own.emplace(std::make_shared<const std::string>(hexText));
  const bool frameStart = hexText.size() >= 2 && hexText[0] == '9' && hexText[1] == '5';
  if (!frameStart && !g_pending) return;
  const Chunk chunk(hexText);
  const auto h = handlers();
  for (const Row& row : kRows) {
    if (!frameStart && !row.midFrame) continue;
    if (row.test(chunk)) row.run(chunk, *h);
  }
}

const std::string& currentDelivery() { return *backlog().delivery; }

namespace {

void pump() {
  Backlog& b = backlog();
  while (!b.held && b.depth < kMaxDepth && !b.pieces.empty()) {
    Queued q = std::move(b.pieces.front());
    b.pieces.pop_front();
    const std::size_t before = b.bytes;
    b.bytes -= q.hex.size();
    // Reading resumes once the backlog drains below half of the cap; only that crossing
    // needs to say so.
    if (before >= kMaxBacklogBytes / 2 && b.bytes < kMaxBacklogBytes / 2) setReadingPaused(false);
    DeliveryScope scope(q.delivery);
    dispatchChunk(q.hex);
  }
}

}  // namespace

void receivePieces(std::vector<std::string> pieces) {
  Backlog& b = backlog();
  std::string all;
  std::vector<std::string> hex;
  hex.reserve(pieces.size());
  for (const std::string& p : pieces) {
    hex.push_back(bytesToHex(p));
    tapFrame(Direction::Received, hex.back());
    checkLength(hex.back());
    all += hex.back();
  }
  auto delivery = std::make_shared<const std::string>(std::move(all));
  for (std::string& h : hex) {
    b.bytes += h.size();
    b.pieces.push_back({std::move(h), delivery});
  }
  if (b.bytes > kMaxBacklogBytes) setReadingPaused(true);
  pump();
}

void receiveBytes(const std::string& bytes) { receivePieces({bytes}); }

void holdReceived(bool held) {
  backlog().held = held;
  if (!held) runOnGui(pump);
}

std::size_t receiveBacklog() { return backlog().pieces.size(); }

void resetReceiveTable() {
  {
    std::lock_guard lock(g_handlersMutex);
    g_handlers = std::make_shared<Handlers>();
  }
  ReceiveRoutes& r = receiveRoutes();
  r.contestMode = false;
  r.backpackParsing = false;
  r.storageParsing = false;
  r.islandMode = false;
  r.sceneDetection = false;
  clearPendingStoragePage();
  Backlog& b = backlog();
  b.pieces.clear();
  b.bytes = 0;
  b.held = false;
  setReadingPaused(false);
}

void installDispatcher(Runtime& rt) {
  setReceiver(receivePieces);
  // Nothing received is handled before the main window has opened.
  rt.hooks.holdReceived = holdReceived;
}

}  // namespace jc
