/*
 * Carries UTF-8 text to and from the Windows console. Output to a console goes through
 * ConsoleBuffer, which writes whole UTF-8 sequences as UTF-16 with WriteConsoleW. Redirected
 * output is switched to binary mode and passes through the standard stream as bytes. The input
 * helpers read a line either from the console with echo off or from a descriptor byte by byte.
 * Environment lookups use the wide API.
 */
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
  // Single characters pile up until a newline or 4096 bytes. EOF appends nothing and still reports
  // success.
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) pending_ += static_cast<char>(c);
    if (c == '\n' || pending_.size() >= 4096) WriteComplete();
    return traits_type::not_eof(c);
  }
  // A block write is flushed at once, except for an unfinished trailing sequence.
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
      // The length a lead byte asks for: 0xF0 and up is 4, 0xE0 and up is 3, 0xC2 and up is 2, and
      // anything else is 1.
      const size_t wanted = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
      // A sequence not yet whole waits; a damaged one is written as a mark.
      if (length == 1 && wanted > pending_.size() - complete) break;
      complete += length;
    }
    // Only the complete prefix is converted and written. The held tail stays pending for the next
    // call.
    const std::u16string text = Utf16FromUtf8(std::string_view(pending_).substr(0, complete));
    DWORD written = 0;
    WriteConsoleW(console_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    pending_.erase(0, complete);
  }

  HANDLE console_;
  std::string pending_;
};

// A standard stream as text given as UTF-8: a console's own characters, or
// the bytes unchanged with no CR added before each LF.
std::ostream& StandardText(DWORD which, FILE* file, std::ostream& stream) {
  // Binary mode stops the C runtime from turning each LF into CR LF.
  if (!IsConsole(GetStdHandle(which))) {
    _setmode(_fileno(file), _O_BINARY);
    return stream;
  }
  // Function statics are built once on first console use and shared by every later call.
  static ConsoleBuffer outputBuffer(GetStdHandle(STD_OUTPUT_HANDLE));
  static ConsoleBuffer errorBuffer(GetStdHandle(STD_ERROR_HANDLE));
  static std::ostream output(&outputBuffer);
  static std::ostream error(&errorBuffer);
  return which == STD_OUTPUT_HANDLE ? output : error;
}

}  // namespace

std::ostream& TerminalOutput() {
  return StandardText(STD_OUTPUT_HANDLE, stdout, std::cout);
}

std::ostream& TerminalErrorOutput() {
  return StandardText(STD_ERROR_HANDLE, stderr, std::cerr);
}

bool StandardOutputIsTerminal() {
  return IsConsole(StandardOutput());
}

int TerminalColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  // Falls back to 80 when output is not a console or the window width is not positive.
  if (!GetConsoleScreenBufferInfo(StandardOutput(), &info)) return 80;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? columns : 80;
}

bool StandardInputIsTerminal() {
  return IsConsole(GetStdHandle(STD_INPUT_HANDLE));
}

std::optional<std::string> ReadHiddenLine(const std::string& prompt) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD shown = 0;
  // GetConsoleMode fails when input is not a console, so there is nothing to hide.
  if (!GetConsoleMode(input, &shown)) return std::nullopt;
  std::cerr << prompt << std::flush;
  // Echo is switched off only for the read, and the saved mode is restored at the end.
  SetConsoleMode(input, shown & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  std::u16string line;
  bool any = false;
  for (wchar_t c = 0;;) {
    DWORD got = 0;
    // Reads one UTF-16 unit at a time. LF ends the line and CR is dropped, so a CR LF ending
    // leaves the bare text.
    if (!ReadConsoleW(input, &c, 1, &got, nullptr) || got == 0) break;
    any = true;
    if (c == L'\n') break;
    if (c != L'\r') line += static_cast<char16_t>(c);
  }
  SetConsoleMode(input, shown);
  // The typed Enter was not echoed, so the line break is written here.
  std::cerr << "\n";
  // nullopt only when the input ended at once. An empty line still gives "".
  if (!any) return std::nullopt;
  return Utf8FromUtf16(line);
}

std::optional<std::string> ReadDescriptorLine(int descriptor) {
  std::string line;
  bool any = false;
  // Reads one byte at a time, so nothing after the newline is taken from the descriptor.
  for (char c = 0; _read(descriptor, &c, 1) == 1;) {
    any = true;
    if (c == '\n') break;
    line += c;
  }
  if (!any) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::optional<std::string> EnvironmentValue(const std::string& name) {
  const std::u16string wide = Utf16FromUtf8(name);
  // The units are copied one by one, since wchar_t holds UTF-16 units on Windows.
  const std::wstring key(wide.begin(), wide.end());
  // With no buffer, the call returns the size needed including the terminator, and 0 when the
  // variable is unset.
  const DWORD size = GetEnvironmentVariableW(key.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  // The second call returns the length without the terminator: for "abc" the first call gives 4
  // and this one 3.
  value.resize(GetEnvironmentVariableW(key.c_str(), value.data(), size));
  return Utf8FromUtf16(std::u16string(value.begin(), value.end()));
}

}  // namespace xxj
