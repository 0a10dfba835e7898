#include "workbench/workbench.h"

namespace jc {

void installEditing(Runtime&) {}

}  // namespace jc
