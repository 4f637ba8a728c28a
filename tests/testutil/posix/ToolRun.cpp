/*
 * Runs built tools and shell commands through popen, with standard error merged into the captured
 * output. Tools are found beside the running test executable through /proc/self/exe; the vector
 * overload quotes each argument and joins them with spaces before handing them to the string
 * overload.
 */
#include "testutil/ToolRun.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>

namespace xxj::testing {

std::filesystem::path ToolPath(const std::string& tool) {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / tool;
}

ToolResult RunTool(const std::string& tool, const std::string& arguments) {
  // The build makes every test's tools first; a missing one is a failure to
  // report, never a reason to skip.
  const std::filesystem::path path = ToolPath(tool);
  if (!std::filesystem::exists(path)) return {-1, path.string() + " is not built"};
  return RunShell(path.string() + " " + arguments);
}

ToolResult RunShell(const std::string& command) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return {-1, ""};
  std::string output;
  std::array<char, 4096> buffer;
  size_t n = 0;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), n);
  const int status = pclose(pipe);
  // A tool ended by a signal has no exit status, so it reports -1.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  // Each single quote closes the quoting, adds an escaped quote and reopens it: it's becomes
  // 'it'\''s'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

ToolResult RunTool(const std::string& tool, const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments)
    line += (line.empty() ? "" : " ") + ShellQuote(argument);
  return RunTool(tool, line);
}

}  // namespace xxj::testing
