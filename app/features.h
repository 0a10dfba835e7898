#pragma once
#include "shell/runtime.h"

namespace jc {

// Declares every feature's controls and binds its handlers; one line per feature.
void declareFeatures(Runtime& rt);

}  // namespace jc
