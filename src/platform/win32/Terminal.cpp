#include "platform/Terminal.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <iostream>
#include <streambuf>
#include <string>

#include "platform/win32/WindowsApi.h"
#include "support/base/TextEncoding.h"
#include "support/base/TextUnits.h"

namespace xxj {
namespace {

HANDLE StandardOutput() {
  return GetStdHandle(STD_OUTPUT_HANDLE);
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

// Collects UTF-8 bytes and writes them to the console as UTF-16, holding
// back a character cut at the end of a write until its rest arrives.
class ConsoleBuffer : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) {}

 protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) pending_ += static_cast<char>(c);
    if (c == '\n' || pending_.size() >= 4096) WriteComplete();
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    pending_.append(s, static_cast<size_t>(n));
    WriteComplete();
    return n;
  }
  int sync() override {
    WriteComplete();
    return 0;
  }

 private:
  void WriteComplete() {
    size_t complete = 0;
    while (complete < pending_.size()) {
      const size_t length =
          Utf8SequenceLength(pending_.data() + complete, pending_.size() - complete);
      const auto lead = static_cast<unsigned char>(pending_[complete]);
      const size_t wanted = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
      // A sequence not yet whole waits; a damaged one is written as a mark.
      if (length == 1 && wanted > pending_.size() - complete) break;
      complete += length;
    }
    const std::u16string text = Utf16FromUtf8(std::string_view(pending_).substr(0, complete));
    DWORD written = 0;
    WriteConsoleW(console_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    pending_.erase(0, complete);
  }

  HANDLE console_;
  std::string pending_;
};

}  // namespace

std::ostream& TerminalOutput() {
  if (!IsConsole(StandardOutput())) {
    // The same bytes as on Linux: no CR added before each LF.
    _setmode(_fileno(stdout), _O_BINARY);
    return std::cout;
  }
  static ConsoleBuffer buffer(StandardOutput());
  static std::ostream console(&buffer);
  return console;
}

bool StandardOutputIsTerminal() {
  return IsConsole(StandardOutput());
}

int TerminalColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(StandardOutput(), &info)) return 80;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? columns : 80;
}

}  // namespace xxj
