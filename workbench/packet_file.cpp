#include "workbench/workbench.h"

namespace jc {

void installPacketFile(Runtime&) {}

}  // namespace jc
