/*
 * Tests the command-line helpers. MachinePathOfArgument turns an argument into a machine path:
 * drive-letter paths keep their drive with backslashes, host paths inside the prefix's drive C map
 * back to C:, other absolute host paths map to Z:, and relative ones resolve against the current
 * directory. Those calls also record each argument, which NamedAsGiven later uses to rewrite
 * machine paths in messages back into the form the user typed. ParseCommandLine is checked for the
 * status it returns on help, version and mistakes.
 */
#include "ui/commandline/CommandLine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "support/base/TextEncoding.h"
#include "support/base/Version.h"
#include "testutil/TestPrefix.h"

namespace xxj {
namespace {

namespace fs = std::filesystem;

// prefix is declared before machine, so it is constructed first and the reference binds to a live
// machine.
class CommandLinePaths : public ::testing::Test {
 protected:
  testing::TestPrefix prefix;
  Machine& machine = prefix.GetMachine();
};

TEST_F(CommandLinePaths, ADrivePathIsTheMachinesAnyOtherIsThisSystems) {
  const std::string cwd = fs::current_path().string();
  // A host path that lies inside the prefix's drive C; it must come back as C:, not as a Z: path.
  const std::string inPrefix = (prefix.DriveC() / "pkg" / "a.xxj").string();
  const struct {
    std::string argument;
    std::string machinePath;  // UTF-8
  } cases[] = {
      {"C:\\pkg\\价格.xxj", "C:\\pkg\\价格.xxj"},
      {"C:/pkg/a.xxj", "C:\\pkg\\a.xxj"},
      {"/tmp/x/a.xxj", "Z:\\tmp\\x\\a.xxj"},
      {inPrefix, "C:\\pkg\\a.xxj"},
      {"a.xxj", Utf8FromGbk(machine.FromUnixPath(cwd + "/a.xxj"))},
  };
  // Results are GBK, so they are converted to UTF-8 to match the literals, including the Chinese
  // file name in the first case.
  for (const auto& c : cases)
    EXPECT_EQ(Utf8FromGbk(MachinePathOfArgument(machine, c.argument)), c.machinePath) << c.argument;
}

TEST_F(CommandLinePaths, MessagesNameTheFilesAsTheCommandLineGaveThem) {
  // These calls must come first: NamedAsGiven rewrites only machine paths that were recorded from
  // arguments.
  MachinePathOfArgument(machine, "/tmp/x/a");
  MachinePathOfArgument(machine, "/tmp/x/a.csv");
  MachinePathOfArgument(machine, "C:/pkg/b.xxj");
  EXPECT_EQ(Utf8FromGbk(NamedAsGiven(Gbk("打开文件 Z:\\tmp\\x\\a.csv 失败！"))),
            "打开文件 /tmp/x/a.csv 失败！");
  // Every occurrence is rewritten, and the forward slashes of C:/pkg/b.xxj come back as typed.
  EXPECT_EQ(NamedAsGiven("Z:\\tmp\\x\\a and C:\\pkg\\b.xxj and Z:\\tmp\\x\\a"),
            "/tmp/x/a and C:/pkg/b.xxj and /tmp/x/a");
  // D:\other was never given as an argument, so it is left unchanged.
  EXPECT_EQ(NamedAsGiven("D:\\other"), "D:\\other");
}

class CommandLineParse : public ::testing::Test {
 protected:
  // The status ParseCommandLine ends with (-1 to go on); what it printed
  // goes to out and err.
  int Parse(std::vector<std::string> words) {
    // A fresh app on each call keeps options from an earlier Parse from leaking into the next.
    CLI::App app("Does one thing.", "tool");
    app.add_flag("--yes", yes, "take every default");
    app.add_option("--log", log, "write the trace to FILE")->type_name("FILE");
    std::vector<char*> argv;
    // words is a by-value parameter, so the char pointers into its buffers stay valid for the
    // whole ParseCommandLine call.
    for (std::string& word : words) argv.push_back(word.data());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const std::optional<int> status =
        ParseCommandLine(app, static_cast<int>(argv.size()), argv.data(), 7);
    out = ::testing::internal::GetCapturedStdout();
    err = ::testing::internal::GetCapturedStderr();
    return status.value_or(-1);
  }

  bool yes = false;
  std::string log;
  std::string out, err;
};

TEST_F(CommandLineParse, HelpAndMistakesEndTheProgramWithTheirStatus) {
  EXPECT_EQ(Parse({"tool", "--yes", "--log", "run.log"}), -1);
  EXPECT_TRUE(yes);
  EXPECT_EQ(log, "run.log");
  EXPECT_EQ(out + err, "");

  // --version appears in the help text although only --yes and --log are added here, so
  // ParseCommandLine adds it itself.
  EXPECT_EQ(Parse({"tool", "--help"}), 0);
  EXPECT_NE(out.find("Does one thing."), std::string::npos) << out;
  EXPECT_NE(out.find("--log FILE"), std::string::npos) << out;
  EXPECT_NE(out.find("--version"), std::string::npos) << out;
  EXPECT_EQ(err, "");

  // The version is the build's, three numbers, after the program's name.
  EXPECT_EQ(Parse({"tool", "--yes", "--version"}), 0);
  EXPECT_EQ(out, "tool " + ProgramVersion() + "\n");
  EXPECT_EQ(err, "");
  EXPECT_TRUE(std::regex_match(ProgramVersion(), std::regex(R"([0-9]+\.[0-9]+\.[0-9]+)")))
      << ProgramVersion();

  // An unknown option, an option missing its value and an unexpected positional word each end with
  // status 7, with the message and usage on stderr only.
  for (const std::vector<std::string>& wrong :
       {std::vector<std::string>{"tool", "--frobnicate"}, {"tool", "--log"}, {"tool", "extra"}}) {
    EXPECT_EQ(Parse(wrong), 7) << wrong.back();
    EXPECT_EQ(err.rfind("tool: ", 0), 0u) << err;
    EXPECT_NE(err.find("Usage:"), std::string::npos) << err;
    EXPECT_EQ(out, "");
  }
}

}  // namespace
}  // namespace xxj
