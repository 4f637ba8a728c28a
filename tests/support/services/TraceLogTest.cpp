// The run's log file: every trace line, after its time stamp, in UTF-8, with
// or without a viewer listening.

#include "support/services/TraceLog.h"

#include <gtest/gtest.h>

#include <regex>

#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "support/services/LoggedMachine.h"
#include "support/services/Trace.h"
#include "testutil/TempFolder.h"
#include "testutil/TestPrefix.h"

namespace xxj {
namespace {

TEST(TraceLog, StampsAreUtcToTheMillisecond) {
  using namespace std::chrono;
  const sys_days day = year{2026} / December / 13;
  // The milliseconds are padded to three digits, so 7 ms reads .007, and Z marks UTC.
  EXPECT_EQ(TraceTimeStamp(day + hours(3) + minutes(22) + seconds(52) + milliseconds(7)),
            "2026-12-13T03:22:52.007Z");
  EXPECT_EQ(TraceTimeStamp(sys_days(year{1999} / January / 1)), "1999-01-01T00:00:00.000Z");
}

TEST(TraceLog, EveryTraceLineGoesToTheFileInUtf8) {
  testing::TestPrefix prefix;
  {
    // The inner scope ends the logged machine, so the file is read only after it is gone.
    LoggedMachine logged(prefix.GetMachine(), "C:\\run.log");
    TraceLine(logged, Gbk("06版路径"));
    TraceLine(logged, std::string_view());  // nothing for an empty line
    TraceLine(logged, u"Save:TXXJ12");
    // This line goes around the log, so it must not appear among the two lines the regex allows.
    TraceLine(prefix.GetMachine(), Gbk("not through the logged machine"));
  }
  const std::string text = testing::TempFolder::ReadFile(prefix.DriveC() / "run.log");
  // Each entry is a stamp, a space, the text in UTF-8 and a newline; the GBK input comes back
  // converted, and the empty line left no entry.
  const std::regex twoLines(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z 06版路径\n)"
                            R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z Save:TXXJ12\n)");
  EXPECT_TRUE(std::regex_match(text, twoLines)) << text;
}

TEST(TraceLog, AFileThatCannotBeWrittenIsNamed) {
  testing::TestPrefix prefix;
  try {
    LoggedMachine logged(prefix.GetMachine(), "C:\\no\\such\\folder\\run.log");
    ADD_FAILURE() << "a log in a missing folder";
  } catch (const EFCreateError& error) {
    // The error's message must name the path that could not be created.
    EXPECT_NE(error.Message().find("C:\\no\\such\\folder\\run.log"), std::string::npos);
  }
}

}  // namespace
}  // namespace xxj
