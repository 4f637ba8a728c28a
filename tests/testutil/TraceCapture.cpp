/*
 * Hands back the recorded trace lines and leaves an empty list behind, so each call returns only
 * lines sent since the previous one.
 */
#include "testutil/TraceCapture.h"

#include <utility>

namespace xxj::testing {

std::vector<std::string> TraceCapture::Lines() {
  return std::exchange(machine_.lines, {});
}

}  // namespace xxj::testing
