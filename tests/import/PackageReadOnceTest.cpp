// One package, many libraries: the package file is opened once and its
// entries are read once, however many libraries take its prices; decoded
// ahead, on a thread of its own, it gives what decoding on use gives.

#include <gtest/gtest.h>

#include "import/ImportTestSupport.h"
#include "import/QuotaLibraryImport.h"
#include "package/LoadedPackage.h"
#include "platform/Machine.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "testutil/RecordingUserInterface.h"
#include "testutil/TempFolder.h"
#include "testutil/TestPrefix.h"

namespace xxj {
namespace {

const std::string kPackage = "C:\\xxjInstal\\prices.xxj";

// Counts the opens of one file and the bytes read from it.
class CountingMachine : public MachineWrapper {
 public:
  CountingMachine(Machine& target, std::string watched)
      : MachineWrapper(target), watched_(std::move(watched)) {}

  std::unique_ptr<FileHandle> OpenFile(const std::string& path, FileAccess access, uint32_t share,
                                       FileDisposition disposition,
                                       std::string* error = nullptr) override {
    auto file = MachineWrapper::OpenFile(path, access, share, disposition, error);
    if (file == nullptr || path != watched_) return file;
    ++opens;
    return std::make_unique<CountingFile>(std::move(file), bytesRead);
  }

  int opens = 0;
  int64_t bytesRead = 0;

 private:
  class CountingFile : public FileHandleWrapper {
   public:
    CountingFile(std::unique_ptr<FileHandle> inner, int64_t& bytes)
        : FileHandleWrapper(std::move(inner)), bytes_(bytes) {}
    int64_t Read(void* buffer, int64_t count) override {
      const int64_t n = FileHandleWrapper::Read(buffer, count);
      if (n > 0) bytes_ += n;
      return n;
    }

   private:
    int64_t& bytes_;
  };
  std::string watched_;
};

TEST(PackageReadOnce, FiveLibrariesShareOneDecodedPackage) {
  testing::TestPrefix prefix;
  CountingMachine machine(prefix.GetMachine(), kPackage);
  testing::RecordingUserInterface ui;
  const std::string folder = Gbk("C:\\深圳\\定额库\\");
  machine.ForceDirectories(folder);
  machine.ForceDirectories("C:\\xxjInstal\\");
  testing::LibrarySpec lib;
  lib.items = {{1, "A01"}, {2, "B02"}};
  for (const char* name : {"a.Dek", "b.Dek", "c.Dek", "d.Dek", "e.Dek"})
    testing::WriteLibrary(machine, folder + name, lib);
  testing::PackageSpec pkg;
  pkg.start = pkg.end = testing::MonthStart(2019, 5);
  std::string prices = testing::kMonthlyHeader;
  for (int i = 0; i < 200; ++i)
    prices += testing::MonthlyRow(2019, i % 2 ? "A01" : "B02", i, {{5, 4.0 + i}});
  pkg.entries = {{"TGLJZM", testing::MaterialEntry(lib.items)}, {"TXXJ", prices}};
  testing::WritePackage(machine, kPackage, pkg);
  const int64_t packageSize =
      static_cast<int64_t>(testing::TempFolder::ReadFile(machine.ToUnixPath(kPackage)).size());
  machine.opens = 0;
  machine.bytesRead = 0;

  std::string report;
  LibraryOutcomes outcomes;
  {
    TLoadedPackage package(machine, kPackage);
    EXPECT_TRUE(ImportIntoQuotaLibraries(machine, &ui, package, folder, report, outcomes));
  }
  ASSERT_EQ(outcomes.size(), 5u);
  for (const LibraryOutcome& outcome : outcomes)
    EXPECT_EQ(outcome.result, LibraryOutcome::Result::Written) << outcome.library;
  EXPECT_EQ(machine.opens, 1);
  // Each entry is read once; the header and the walk over the entry chain
  // account for the rest.
  EXPECT_LE(machine.bytesRead, packageSize + 2048) << "package of " << packageSize << " bytes";
}

// What a package gives its importer: the price rows and material count, or
// the failure each raises.
struct Decoded {
  std::string prices;
  std::string materials;
  bool operator==(const Decoded&) const = default;
};

Decoded DecodeOf(Machine& machine, bool ahead) {
  TLoadedPackage package(machine, kPackage);
  if (ahead) package.DecodeAhead();
  Decoded decoded;
  try {
    decoded.prices = std::to_string(package.Prices().RecordCount()) + " rows";
  } catch (const Exception& e) {
    decoded.prices = e.Message();
  }
  try {
    decoded.materials = std::to_string(package.MaterialCount()) + " materials";
  } catch (const Exception& e) {
    decoded.materials = e.Message();
  }
  return decoded;
}

// A package of 50 price rows and 3 materials, whole and with its price
// entry, written last, spoilt in its deflate stream.
struct AheadPackage {
  std::string whole;
  std::string damaged;
};

AheadPackage WriteAheadPackage(Machine& machine) {
  machine.ForceDirectories("C:\\xxjInstal\\");
  testing::PackageSpec pkg;
  pkg.start = pkg.end = testing::MonthStart(2019, 5);
  std::string prices = testing::kMonthlyHeader;
  for (int i = 0; i < 50; ++i) prices += testing::MonthlyRow(2019, "A01", i, {{5, 4.0 + i}});
  pkg.entries = {{"TGLJZM", testing::MaterialEntry({{1, "A01"}, {2, "B02"}, {3, "C03"}})},
                 {"TXXJ", prices}};
  testing::WritePackage(machine, kPackage, pkg);
  AheadPackage bytes;
  bytes.whole = testing::TempFolder::ReadFile(machine.ToUnixPath(kPackage));
  bytes.damaged = bytes.whole;
  for (size_t i = bytes.damaged.size() - 20; i < bytes.damaged.size() - 4; ++i)
    bytes.damaged[i] = '\x55';
  return bytes;
}

TEST(PackageReadOnce, DecodedAheadGivesWhatDecodingOnUseGives) {
  testing::TestPrefix prefix;
  CountingMachine machine(prefix.GetMachine(), kPackage);
  const auto [whole, damaged] = WriteAheadPackage(machine);

  for (const std::string* bytes : std::initializer_list<const std::string*>{&whole, &damaged}) {
    SCOPED_TRACE(bytes == &whole ? "whole package" : "damaged price entry");
    prefix.WriteFile("xxjInstal/prices.xxj", *bytes);
    const Decoded onUse = DecodeOf(machine, false);
    machine.bytesRead = 0;
    const Decoded ahead = DecodeOf(machine, true);
    EXPECT_EQ(ahead, onUse);
    // The thread reads the entries through a handle of its own; the
    // object's handle reads the header only.
    EXPECT_LE(machine.bytesRead, static_cast<int64_t>(bytes->size()) + 2 * 2048);
  }
  EXPECT_EQ(DecodeOf(machine, false).prices.find(kPackage), 0u) << "the failure names the package";
}

// Refuses every opening of the package after the first, as a file that
// another program locked or removed meanwhile is refused.
class SecondOpeningFails : public MachineWrapper {
 public:
  using MachineWrapper::MachineWrapper;
  std::unique_ptr<FileHandle> OpenFile(const std::string& path, FileAccess access, uint32_t share,
                                       FileDisposition disposition,
                                       std::string* error = nullptr) override {
    if (path == kPackage && ++opens > 1) {
      if (error != nullptr) *error = "refused";
      return nullptr;
    }
    return MachineWrapper::OpenFile(path, access, share, disposition, error);
  }
  int opens = 0;
};

// The thread that decodes ahead cannot open the package a second time: the
// run then decodes on use, through its own handle, and gets the same rows,
// or the same failure, as a run that never decoded ahead.
TEST(PackageReadOnce, ASecondOpeningThatFailsGivesWhatDecodingOnUseGives) {
  testing::TestPrefix prefix;
  const AheadPackage bytes = WriteAheadPackage(prefix.GetMachine());
  for (const std::string* package :
       std::initializer_list<const std::string*>{&bytes.whole, &bytes.damaged}) {
    SCOPED_TRACE(package == &bytes.whole ? "whole package" : "damaged price entry");
    prefix.WriteFile("xxjInstal/prices.xxj", *package);
    const Decoded onUse = DecodeOf(prefix.GetMachine(), false);
    EXPECT_EQ(onUse.prices == "50 rows", package == &bytes.whole) << onUse.prices;
    SecondOpeningFails machine(prefix.GetMachine());
    const Decoded ahead = DecodeOf(machine, true);
    EXPECT_EQ(ahead.prices, onUse.prices);
    EXPECT_EQ(ahead.materials, onUse.materials);
    EXPECT_EQ(machine.opens, 2) << "the thread tried its own handle";
  }
}

}  // namespace
}  // namespace xxj
