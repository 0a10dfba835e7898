#pragma once
// The receive dispatcher: every chunk the game server delivers, as upper-case hex, runs
// through one ordered table of (test, handler) rows; every row that matches runs, in order.
// Runs on the GUI thread only.
#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace jc {

struct Runtime;

// Handlers that features fill. Each starts as a handler that does nothing.
enum class ReceiveSlot {
  ContestAnnounce,  // digits 9-16 "000320E9"
  Contest,          // every chunk while contest mode is set
  LoginResult,      // a log-in reply (the frame inside a wrapper is handed over alone)
  CharacterInfo,
  OnlineTime,
  PetBag,           // backpack page
  StoragePage,      // storage page, joined with its continuation when it was long
  StoragePet,
  PetB000D,
  BattleState,
  MapChange,
  Island,           // every chunk while island mode is set
  Scene,
  Count_
};

using ReceiveHandler = std::function<void(const std::string& hex)>;

// An empty handler restores the default (does nothing).
void setReceiveHandler(ReceiveSlot slot, ReceiveHandler handler);

// Route switches. Each is owned by the feature named in the slot list; the dispatcher reads them.
struct ReceiveRoutes {
  std::atomic<bool> contestMode{false};
  std::atomic<bool> backpackParsing{false};
  std::atomic<bool> storageParsing{false};
  std::atomic<bool> islandMode{false};
  std::atomic<bool> sceneDetection{false};
};
ReceiveRoutes& receiveRoutes();

// A storage page of 2880 or more digits waits for the next chunk. The storage page parser
// calls clearPendingStoragePage() when it starts.
bool storagePagePending();
void clearPendingStoragePage();
// The storage window (form "宠物仓库") exists.
bool storageWindowExists();
inline constexpr const char* kStorageForm = "宠物仓库";
inline constexpr std::size_t kLongStoragePage = 2880;

// Runs the table on one chunk of hex text (a whole frame, or a piece of a stream out of step).
void dispatchChunk(const std::string& hexText);
// The connection's receiver: each piece to hex, then through the table in order. A handler
// that pauses lets later pieces run nested, to a small depth; deeper ones wait their turn.
void receivePieces(std::vector<std::string> pieces);
// One read's bytes as one piece.
void receiveBytes(const std::string& bytes);
// Every piece of the read being dispatched, as hex: handlers that look at what arrived
// together with their frame (the battle state) search it. The chunk itself outside a read.
const std::string& currentDelivery();
// While held, received pieces wait (in order) and are dispatched on release. Start-up holds
// them until the main window has opened.
void holdReceived(bool held);
// Pieces waiting to be dispatched.
std::size_t receiveBacklog();

// Default handlers everywhere, route switches clear, no pending page (tests).
void resetReceiveTable();

// Hands the connection's received chunks to receiveBytes.
void installDispatcher(Runtime& rt);

}  // namespace jc
