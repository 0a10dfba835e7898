#include "workbench/workbench.h"

namespace jc {

void installSender(Runtime&) {}

}  // namespace jc
