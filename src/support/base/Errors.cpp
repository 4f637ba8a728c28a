#include "support/base/Errors.h"

namespace xxj {

void Abort() { throw EAbort(); }

}  // namespace xxj
