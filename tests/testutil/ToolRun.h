#pragma once
// Runs one of the project's command-line tools, built beside the test
// executables, and captures what it prints.

#include <filesystem>
#include <string>
#include <vector>

namespace xxj::testing {

struct ToolResult {
  int exitCode;
  // Standard output and standard error together, as text: lines end in "\n"
  // on every OS.
  std::string output;
};

// Runs a shell command line and captures what it prints.
ToolResult RunShell(const std::string& command);

// The tool's executable in the build folder of the running test.
std::filesystem::path ToolPath(const std::string& tool);

// Runs "<tool> <arguments>" through the shell; arguments are passed as written.
// A tool that is not built gives exit code -1 and says so in the output.
ToolResult RunTool(const std::string& tool, const std::string& arguments);
// The same with each argument passed as one word, whatever it holds.
ToolResult RunTool(const std::string& tool, const std::vector<std::string>& arguments);

// text quoted for the shell as one word.
std::string ShellQuote(const std::string& text);

}  // namespace xxj::testing
