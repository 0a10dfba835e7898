#include "app/features.h"

namespace jc {

void declareFeatures(Runtime& rt) {
  (void)rt;  // features register here as they are added
}

}  // namespace jc
