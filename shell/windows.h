#pragma once
#include "shell/controls.h"

namespace jc {

// The login window, the main window's pages and furniture, and the (empty) update window.
// Features add their controls to these pages with their own declarations.
void declareShellWindows(Model& model);

// The main window's start size, also its smallest: every page shows all its controls at it.
inline constexpr int kMainStartWidth = 1116;
inline constexpr int kMainStartHeight = 505;

}  // namespace jc
