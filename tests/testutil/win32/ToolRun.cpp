#include "testutil/ToolRun.h"

#include <windows.h>

#include <array>
#include <cstdio>

#include "support/base/TextEncoding.h"

namespace xxj::testing {

std::filesystem::path ToolPath(const std::string& tool) {
  std::wstring self(MAX_PATH, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  return std::filesystem::path(self).parent_path() / (tool + ".exe");
}

ToolResult RunTool(const std::string& tool, const std::string& arguments) {
  // The build makes every test's tools first; a missing one is a failure to
  // report, never a reason to skip.
  const std::filesystem::path path = ToolPath(tool);
  if (!std::filesystem::exists(path)) return {-1, path.string() + " is not built"};
  return RunShell(ShellQuote(path.string()) + " " + arguments);
}

// Through cmd.exe, which takes the whole line in double quotes once more,
// in UTF-16: the tools read their command lines in UTF-16, and Chinese file
// names survive no ANSI code page but China's. What a tool prints is read
// as text: its lines end in CR LF on Windows and reach the test as the lines
// they are.
ToolResult RunShell(const std::string& command) {
  const std::u16string line = Utf16FromUtf8("\"" + command + " 2>&1\"");
  FILE* pipe = _wpopen(std::wstring(line.begin(), line.end()).c_str(), L"rt");
  if (pipe == nullptr) return {-1, ""};
  std::string output;
  std::array<char, 4096> buffer;
  size_t n = 0;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), n);
  return {_pclose(pipe), output};
}

// One word for a program's command line: in double quotes, a quote or the
// backslashes before one escaped with backslashes.
std::string ShellQuote(const std::string& text) {
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (const char c : text) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}

ToolResult RunTool(const std::string& tool, const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments)
    line += (line.empty() ? "" : " ") + ShellQuote(argument);
  return RunTool(tool, line);
}

}  // namespace xxj::testing
