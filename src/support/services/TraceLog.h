#pragma once
// The trace kept in a file: every trace line of a run, each after its time
// stamp, in UTF-8. Without it trace lines reach only a viewer that happens
// to be open; with it a user can hand in what a run did after the fact.
// LoggedMachine feeds it every line traced through a machine.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace xxj {

class FileHandle;
class Machine;

class TraceLog {
 public:
  // Creates the file (a Windows path) or empties it; raises EFCreateError
  // naming the file and the reason when it cannot be written.
  TraceLog(Machine& machine, const std::string& path);
  ~TraceLog();
  TraceLog(const TraceLog&) = delete;
  TraceLog& operator=(const TraceLog&) = delete;

  // One line: "2026-12-13T03:22:52.123Z " and the text. Written at once, so
  // a run that is killed keeps the lines before its end.
  void Write(std::u16string_view text);

 private:
  std::unique_ptr<FileHandle> file_;
};

// The time stamp of a log line, in UTC to the millisecond.
std::string TraceTimeStamp(std::chrono::system_clock::time_point when);

}  // namespace xxj
