#pragma once
// The login continuation: built-in data, session keys, connect, close the login window.
#include <string>

namespace jc {

struct Runtime;

// Fills the key fields of the session from the game's key service; on failure writes
// "获取key失败,请重新打开再试。" and keeps the old keys.
void fetchSessionKeys();

// Binds the browser's page-loaded event to the continuation.
void installLogin(Runtime& rt);

}  // namespace jc
