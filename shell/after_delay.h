#pragma once
// One-shot work on the program's clock.
#include <cstdint>
#include <functional>

namespace jc {

// Runs `fn` once on the GUI thread after `ms` on the program's clock, without pausing the
// caller (at once when ms <= 0). Call it on the GUI thread.
void afterDelay(int64_t ms, std::function<void()> fn);

}  // namespace jc
