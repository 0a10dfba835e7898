#pragma once
// The activities of the weekly page: web activity lists and quest catalogues.
#include "shell/runtime.h"

namespace jc {

void installActivities(Runtime& rt);

}  // namespace jc
