#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Machine.h"
#include "testutil/TestPrefix.h"

namespace xxj {
namespace {

using testing::TestPrefix;

// Hides every file, and forwards everything else.
class NoFilesMachine : public MachineWrapper {
 public:
  using MachineWrapper::MachineWrapper;
  bool FileExists(const std::string&) override { return false; }
};

TEST(MachineWrapper, ForwardsWhatItDoesNotOverrideToItsTarget) {
  TestPrefix prefix;
  Machine& target = prefix.GetMachine();
  prefix.WriteFile("xxjInstal/bin/a.txt", "x");
  NoFilesMachine wrapper(target);

  EXPECT_FALSE(wrapper.FileExists("C:\\xxjInstal\\bin\\a.txt"));
  EXPECT_TRUE(wrapper.DirectoryExists("C:\\xxjInstal\\bin\\"));
  // The current folder lives in the target: a wrapper that dropped these
  // would answer for a machine of its own.
  ASSERT_TRUE(wrapper.SetCurrentDirectory("C:\\xxjInstal\\bin\\"));
  EXPECT_EQ(target.CurrentDirectory(), "C:\\xxjInstal\\bin\\");
  EXPECT_EQ(wrapper.CurrentDirectory(), "C:\\xxjInstal\\bin\\");
  EXPECT_EQ(wrapper.FullPath("a.txt"), "C:\\xxjInstal\\bin\\a.txt");
  EXPECT_FALSE(wrapper.SetCurrentDirectory("C:\\missing\\"));
  EXPECT_EQ(wrapper.ToUnixPath("C:\\xxjInstal\\bin\\a.txt"),
            target.ToUnixPath("C:\\xxjInstal\\bin\\a.txt"));
}

}  // namespace
}  // namespace xxj
