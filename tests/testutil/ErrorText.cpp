/*
 * Runs an action and returns the message of the Exception it throws, or "(no error)"; other
 * exception types propagate.
 */
#include "testutil/ErrorText.h"

#include "support/base/Errors.h"

namespace xxj::testing {

std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(no error)";
}

}  // namespace xxj::testing
