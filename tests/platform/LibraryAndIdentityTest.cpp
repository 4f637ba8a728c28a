/*
 * Checks how the Machine loads shared libraries and its identity helpers: GUID generation and a
 * millisecond tick counter.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <set>
#include <thread>

#include "platform/Machine.h"
#include "testutil/TestPrefix.h"

namespace xxj {
namespace {

using testing::TestPrefix;

// SampleAnswer returns 2x+1, so 20 gives 41, and a missing export gives nullptr. A failed load
// returns nullptr with a reason; the broken file, reached by a path in other case, is found but
// fails to load.
TEST(Libraries, LoadsResolvesAndReportsFailures) {
  TestPrefix prefix;
  Machine& machine = prefix.GetMachine();
  std::string error;
  auto library = machine.LoadLibrary(machine.FromUnixPath(XXJ_TEST_PLUGIN), &error);
  ASSERT_NE(library, nullptr) << error;
  auto* answer = reinterpret_cast<int (*)(int)>(library->Symbol("SampleAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(20), 41);
  EXPECT_EQ(library->Symbol("ImportXXJ"), nullptr);
  library.reset();

  EXPECT_EQ(machine.LoadLibrary("C:\\FunPlugins\\XXJEditorDLL.dll", &error), nullptr);
  EXPECT_NE(error.find("XXJEditorDLL.dll"), std::string::npos) << error;
  prefix.WriteFile("FunPlugins/Broken.dll", "MZ not an ELF object");
  error.clear();
  EXPECT_EQ(machine.LoadLibrary("C:\\FunPlugins\\broken.DLL", &error), nullptr);
  EXPECT_FALSE(error.empty());
}

TEST(Identity, GuidsAreRandomVersionFour) {
  TestPrefix prefix;
  std::set<std::array<uint8_t, 16>> seen;
  for (int i = 0; i < 100; ++i) {
    const auto guid = prefix.GetMachine().NewGuid();
    EXPECT_EQ(guid[7] >> 4, 4);
    EXPECT_EQ(guid[8] & 0xC0, 0x80);
    seen.insert(guid);
  }
  EXPECT_EQ(seen.size(), 100u);
}

// The difference is unsigned 32-bit, so a wrap between the reads still gives the elapsed time.
TEST(Identity, TickCountIsMonotonicMilliseconds) {
  TestPrefix prefix;
  const uint32_t before = prefix.GetMachine().TickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const uint32_t elapsed = prefix.GetMachine().TickCount() - before;
  EXPECT_GE(elapsed, 30u);
  EXPECT_LT(elapsed, 60000u);
}

}  // namespace
}  // namespace xxj
