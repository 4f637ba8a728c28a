// A write the system refuses for want of room is named as a full disk, the
// one failure a user mends by freeing room: /dev/full refuses every write
// that way.
#include <gtest/gtest.h>

#include "platform/Machine.h"
#include "platform/OsReasons.h"
#include "testutil/TestPrefix.h"

namespace xxj {
namespace {

TEST(DiskFull, AWriteToAFullDeviceSaysTheDiskIsFull) {
  testing::TestPrefix prefix;
  Machine& machine = prefix.GetMachine();
  std::string reason;
  auto full = machine.OpenFile("Z:\\dev\\full", FileAccess::Write, kShareReadWrite,
                               FileDisposition::OpenExisting, &reason);
  ASSERT_NE(full, nullptr) << reason;
  EXPECT_EQ(full->LastError(), "");
  EXPECT_EQ(full->Write("prices", 6), -1);
  EXPECT_EQ(full->LastError(), DiskFullReason());
  EXPECT_EQ(DiskFullReason(), OsReasonText(OsFailure::DiskFull));
}

}  // namespace
}  // namespace xxj
