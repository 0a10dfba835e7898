#pragma once
// Process-wide session records. Written by the GUI thread and feature threads, read by all;
// every read returns a whole value (copied under the record's lock), never a half-written one.
#include <array>
#include <mutex>
#include <string>
#include <utility>

#include "core/gamedata.h"

namespace jc {

struct Session {
  std::string playerName;
  int vip = 0;                              // 1 when the log-in reply marks a VIP
  int logIns = 0;                           // log-in replies handled, reconnects' included
  std::string serverNo;                     // decimal, from the log-in reply
  std::string beiBalance;                   // decimal
  int avatarLoaded = 0;                     // 1 once the avatar ids have been read
  std::array<std::string, 9> avatarIds;     // decimal ids of the 9 avatar layers
  std::array<std::string, 9> avatarImages;  // picture bytes of those layers
  std::string uin;                          // decimal
  std::string uinHex;                       // 8 hex digits, the frame's uin field
  std::string skey;
  std::string angelKey;                     // 64 characters
  std::string angelKeyHex;                  // 128 hex digits
  std::string angelUinTail;                 // "&angel_uin=...&angel_key=..."
};

struct MapPosition {
  std::string mapHex;   // 4 hex digits
  std::string mapId;    // decimal
  std::string mapName;
};

// A value any thread may read or replace whole.
template <class T>
class Guarded {
 public:
  Guarded() = default;
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

  void set(T value) {
    {
      std::lock_guard lock(mutex_);
      std::swap(value_, value);
    }
    // the old value is destroyed here, outside the lock
  }

  // Read-modify-write in one step: f(T&) runs under the lock; returns what f returns.
  template <class F>
  decltype(auto) update(F&& f) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(f)(value_);
  }

  // Reads part of the value without copying all of it: f(const T&) runs under the lock.
  template <class F>
  decltype(auto) read(F&& f) const {
    std::lock_guard lock(mutex_);
    return std::forward<F>(f)(std::as_const(value_));
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

struct SessionState {
  Guarded<Session> session;
  Guarded<MapPosition> map;
  Guarded<std::string> previousMapHex;  // the map left by the last teleport
  Guarded<GameData> gameData;

  // Everything back to empty / 0. The program never calls it; tests do.
  void reset();
};

// The one instance of the process.
SessionState& sessionState();

// The player's uin as frames carry it (8 hex digits; empty before log-in).
inline std::string currentUinHex() {
  return sessionState().session.read([](const Session& s) { return s.uinHex; });
}

}  // namespace jc
