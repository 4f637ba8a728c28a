#pragma once
// Environment variables a test sets for the code it runs.

#include <string>

namespace xxj::testing {

void SetEnvironment(const std::string& name, const std::string& value);
void UnsetEnvironment(const std::string& name);

}  // namespace xxj::testing
