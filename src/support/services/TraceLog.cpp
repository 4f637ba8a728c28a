/*
 * Writes trace lines to a file the constructor creates or empties, one UTF-8 line at a time behind
 * a UTC time stamp. The file stays open until the log is destroyed, and opening failures surface
 * as EFCreateError.
 */
#include "support/services/TraceLog.h"

#include <cstdio>

#include "platform/Machine.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"

namespace xxj {
TraceLog::TraceLog(Machine& machine, const std::string& path) {
  std::string reason;
  file_ =
      machine.OpenFile(path, FileAccess::Write, kShareRead, FileDisposition::CreateAlways, &reason);
  // With no handle the object cannot be used, so construction fails and no TraceLog exists.
  if (!file_)
    throw EFCreateError(Gbk("无法写入日志文件") + NameInMessages(machine, path) + Gbk("：") +
                        reason);
}

TraceLog::~TraceLog() = default;

void TraceLog::Write(std::u16string_view text) {
  const std::string line =
      TraceTimeStamp(std::chrono::system_clock::now()) + " " + Utf8FromUtf16(text) + "\n";
  // A log that stops taking lines must not stop the run it records.
  file_->Write(line.data(), static_cast<int64_t>(line.size()));
}

std::string TraceTimeStamp(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  // The instant is cut at midnight UTC; the remainder, floored to milliseconds, is split into
  // hours, minutes, seconds and subseconds. A remainder of 3 h 22 min 52.123 s prints as
  // 03:22:52.123.
  const auto day = floor<days>(when);
  const year_month_day date(day);
  const hh_mm_ss time(floor<milliseconds>(when - day));
  // The formatted stamp has 24 characters, which fits in 32 with the terminating NUL.
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()),
                static_cast<int>(time.subseconds().count()));
  return stamp;
}

}  // namespace xxj
