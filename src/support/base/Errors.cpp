/*
 * Raises the silent abort by throwing an EAbort that carries the reason from the message already
 * shown.
 */
#include "support/base/Errors.h"

namespace xxj {

void Abort(std::string reason) {
  throw EAbort(std::move(reason));
}

}  // namespace xxj
