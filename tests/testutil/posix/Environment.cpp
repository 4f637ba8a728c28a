/*
 * Sets or removes process environment variables through setenv and unsetenv, replacing any
 * existing value.
 */
#include "testutil/Environment.h"

#include <cstdlib>

namespace xxj::testing {

void SetEnvironment(const std::string& name, const std::string& value) {
  setenv(name.c_str(), value.c_str(), 1);
}

void UnsetEnvironment(const std::string& name) {
  unsetenv(name.c_str());
}

}  // namespace xxj::testing
