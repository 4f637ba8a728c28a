#pragma once
// The subcommands of xxjpack. Each lives in its own source file and enters
// itself in the table with a static Registration.

#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

namespace xxj::xxjpack {

struct Command {
  const char* name;
  const char* summary;  // one line for --help
  const char* usage;    // the command's own --help text
  // args exclude the command name. Returns the exit code; writes results to
  // out and problems to err.
  int (*run)(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
};

std::vector<Command>& Commands();

struct Registration {
  explicit Registration(const Command& command) { Commands().push_back(command); }
};

// Exit codes.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Wrong arguments: main prints the message and the command's usage, exit 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A Unix path given on the command line as the machine's Windows path.
std::string WindowsPath(const std::string& unixPath);

// The whole file, or an error naming it.
std::string ReadTextFile(const std::string& path);

// Day number of the first day of a month given as YYYY-MM; a UsageError
// naming option otherwise.
int32_t MonthStart(const std::string& option, const std::string& text);

}  // namespace xxj::xxjpack
