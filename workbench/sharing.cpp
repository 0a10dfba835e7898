#include "workbench/workbench.h"

namespace jc {

void installSharing(Runtime&) {}

}  // namespace jc
