/*
 * Resets each shared session record to an empty value and keeps the single lazily created
 * instance.
 */
#include "core/session.h"

namespace jc {

void SessionState::reset() {
  session.set(Session{});
  map.set(MapPosition{});
  previousMapHex.set(std::string{});
  gameData.set(GameData{});
}

SessionState& sessionState() {
  static SessionState state;
  return state;
}

}  // namespace jc
