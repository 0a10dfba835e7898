#pragma once
#include "shell/runtime.h"

namespace jc {

// Declares every feature's controls and binds its handlers, in order (parents first).
// Without windows, browser controls load their pages over HTTP instead.
void declareFeatures(Runtime& rt, bool withWindows);

}  // namespace jc
