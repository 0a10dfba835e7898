#pragma once
#include "shell/controls.h"

namespace jc {

// The login window, the main window's pages and furniture, and the (empty) update window.
// Features add their controls to these pages with their own declarations.
void declareShellWindows(Model& model);

}  // namespace jc
