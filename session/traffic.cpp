/*
 * Keeps the frame taps as an immutable list behind a shared pointer. Adding or removing a tap
 * copies the list under the mutex and swaps in the new one, while tapFrame copies only the pointer
 * and calls each tap outside the lock, in the order they were added. The single web tap is held
 * the same way.
 */
#include "session/traffic.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace jc {

namespace {

using Taps = std::vector<std::pair<int, FrameTap>>;

std::mutex g_mutex;
std::shared_ptr<const Taps> g_taps;  // replaced whole; null when there is none
std::atomic<bool> g_any{false};      // the common case costs one load
// Ids start at 1 and are handed out in increasing order.
int g_nextId = 1;

}  // namespace

int addFrameTap(FrameTap tap) {
  std::lock_guard lock(g_mutex);
  auto taps = g_taps ? std::make_shared<Taps>(*g_taps) : std::make_shared<Taps>();
  const int id = g_nextId++;
  taps->emplace_back(id, std::move(tap));
  g_taps = std::move(taps);
  g_any = true;
  return id;
}

void removeFrameTap(int id) {
  std::lock_guard lock(g_mutex);
  if (!g_taps) return;
  auto taps = std::make_shared<Taps>(*g_taps);
  std::erase_if(*taps, [id](const auto& t) { return t.first == id; });
  // When the last tap goes, the pointer becomes null and g_any is cleared, so tapFrame returns
  // after its first load.
  g_any = !taps->empty();
  g_taps = taps->empty() ? nullptr : std::shared_ptr<const Taps>(std::move(taps));
}

void tapFrame(Direction direction, std::string_view hex) {
  // The flag and the pointer are read separately, so the pointer is still checked for null below.
  if (!g_any.load(std::memory_order_relaxed)) return;
  std::shared_ptr<const Taps> taps;
  {
    std::lock_guard lock(g_mutex);
    taps = g_taps;
  }
  if (!taps) return;
  // Taps run outside the lock, so a tap may add or remove taps; the change applies from the next
  // frame.
  for (const auto& [id, tap] : *taps) tap(direction, hex);
}

namespace {
std::mutex g_webMutex;
std::shared_ptr<const WebTap> g_webTap;
}  // namespace

void setWebTap(WebTap tap) {
  std::lock_guard lock(g_webMutex);
  // An empty function clears the slot.
  g_webTap = tap ? std::make_shared<const WebTap>(std::move(tap)) : nullptr;
}

void tapWeb(std::string_view method, std::string_view url, int status) {
  std::shared_ptr<const WebTap> tap;
  {
    std::lock_guard lock(g_webMutex);
    tap = g_webTap;
  }
  if (tap) (*tap)(method, url, status);
}

}  // namespace jc
