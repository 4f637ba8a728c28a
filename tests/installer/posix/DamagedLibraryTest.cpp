// A quota library that does not read whole is never written: each kind of
// damage, in the real run and in the dry run before it, leaves the library
// byte for byte as it was, names it and the damage, and fails the run.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "filedb/MatrixData.h"
#include "filedb/MemStream.h"
#include "filedb/VelDatabase.h"
#include "installer/posix/InstallerHarness.h"
#include "installer/posix/ReceiptChecks.h"
#include "testutil/TempFolder.h"

namespace xxj {
namespace {

namespace fs = std::filesystem;
using testing::Contains;
using testing::DemoMachine;
using testing::InstallerResult;

// One kind of damage: apply edits a copy of the library's bytes, and expected is matched in both
// the output line and the receipt's reason.
struct Damage {
  std::string what;
  std::string expected;  // what the line of the library says after "定额库已损坏："
  std::function<void(std::string&)> apply;
};

void Overwrite(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Reads 4 bytes at the given offset in the machine's byte order; memcpy avoids an unaligned read.
uint32_t U32At(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

TEST(WholeRunOfADamagedLibrary, NeverWritesItAndSaysSoInTheDryRunToo) {
  DemoMachine demo(200);
  Machine& machine = demo.GetMachine();
  // whole keeps the library's original bytes: each damage starts from it, and it is written back
  // at the end.
  const fs::path library = demo.DekLibraries()[0];
  const std::string machinePath = machine.FromUnixPath(library.string());
  const std::string whole = testing::TempFolder::ReadFile(library);
  std::vector<std::string> tables;
  {
    // Table names in the library's order; the assertion below requires at least three.
    TFileDB db(machine, machinePath);
    for (int i = 0; i < db.TableCount(); ++i) tables.push_back(db.TableName(i));
  }
  ASSERT_GE(tables.size(), 3u);
  // The price table's stream form with one row more announced than it holds:
  // a whole blob around rows that do not add up.
  std::string rowsShort;
  {
    TMemStream form;
    TFileDB db(machine, machinePath);
    ASSERT_TRUE(db.ReadTableForm("TXXJ", form));
    TFileDB copy(machine, "C:\\rows.Dek");
    // The copy takes the original's ident; every other table goes over as its unchanged blob, and
    // only TXXJ gets the edited form.
    copy.SetIdent(db.GetIdent());
    std::string bytes(reinterpret_cast<const char*>(form.Memory()),
                      static_cast<size_t>(form.Size()));
    const std::unique_ptr<TMatrix> matrix = TFileDB::TableFromForm(form);
    ASSERT_NE(matrix, nullptr);
    // The row count sits in the last 4 bytes of the stream head; raising it by one, say from 200
    // to 201, announces a row the form does not hold.
    const size_t countAt = static_cast<size_t>(matrix->StreamHeadSize()) - 4;
    const uint32_t count = U32At(bytes, countAt) + 1;
    std::memcpy(bytes.data() + countAt, &count, 4);
    for (const std::string& table : tables) {
      if (table == "TXXJ") {
        copy.WriteTableForm(table, reinterpret_cast<const uint8_t*>(bytes.data()),
                            static_cast<int64_t>(bytes.size()), count);
      } else {
        TMemStream blob;
        ASSERT_TRUE(db.ReadTableBlob(table, blob));
        copy.WriteTableBlob(table, blob.Memory(), blob.Size(), 0);
      }
    }
  }
  {
    // The copy's bytes become rowsShort, and the file is then removed.
    const fs::path copy = machine.ToUnixPath("C:\\rows.Dek");
    rowsShort = testing::TempFolder::ReadFile(copy);
    fs::remove(copy);
  }

  // These damages hit fixed offsets or cut the file; rowsShort replaces the whole file with the
  // copy built above.
  std::vector<Damage> damages = {
      {"byte 100, in the table list", "表目录损坏", [](std::string& f) { f[100] ^= 0x5A; }},
      {"the table count", "表目录损坏", [](std::string& f) { f[40] ^= 0x01; }},
      {"cut by one byte", "文件不完整", [](std::string& f) { f.pop_back(); }},
      {"cut in half", "文件不完整", [](std::string& f) { f.resize(f.size() / 2); }},
      {"cut after the header", "文件不完整", [](std::string& f) { f.resize(2100); }},
      {"the price table's rows", "表TXXJ的行数据损坏", [&](std::string& f) { f = rowsShort; }},
  };
  for (size_t i = 0; i < tables.size(); ++i) {
    // The table list gives each table two words, read here as its start and size: table i's are at
    // 76 + 8i and 80 + 8i, so table 1's are at 84 and 88.
    const size_t at = U32At(whole, 76 + 8 * i);
    const size_t size = U32At(whole, 80 + 8 * i);
    damages.push_back({"the name of " + tables[i], "表名损坏",
                       [at](std::string& f) { f[at + 9] ^= static_cast<char>(0x80); }});
    damages.push_back({"the blob of " + tables[i], "表" + tables[i] + "的数据损坏",
                       [at, size](std::string& f) { f[at + size - 5] ^= 0x21; }});
  }

  const std::string name = library.filename().string();
  // Each damage starts from whole, is written over the library, and is met first by a dry run and
  // then by a real run.
  for (const Damage& damage : damages) {
    std::string bytes = whole;
    damage.apply(bytes);
    Overwrite(library, bytes);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--dry-run"}, std::vector<std::string>{"--console", "--yes"}}) {
      const InstallerResult run = demo.Run(args);
      // The dry run says the library would not be written, and the real run says it was not
      // imported; both give the same damage text.
      const std::string line = name + (args[0] == "--dry-run" ? " 不会写入：" : " 未导入：") +
                               "定额库已损坏：" + damage.expected;
      EXPECT_EQ(run.exitCode, 1) << damage.what << " " << args[0] << "\n" << run.output;
      EXPECT_TRUE(Contains(run.output, line))
          << damage.what << " " << args[0] << ": no line " << line << "\n" << run.output;
      // Compared with the damaged bytes, not with whole: the run must leave the file as it found
      // it.
      EXPECT_EQ(testing::TempFolder::ReadFile(library), bytes)
          << damage.what << " " << args[0] << ": the library changed";
      // The receipt tells a damaged library apart from one not written
      // for any other reason, by a code that stays whatever the text says.
      ASSERT_FALSE(run.receipt.empty()) << damage.what << " " << args[0];
      int damaged = 0;
      const nlohmann::json receipt = nlohmann::json::parse(run.receipt);
      for (const nlohmann::json& package : receipt["packages"])
        for (const nlohmann::json& entry : package["libraries"])
          if (entry["file"].get<std::string>().ends_with("\\" + name)) {
            EXPECT_EQ(entry["result"], "damaged") << damage.what;
            EXPECT_EQ(entry["reason_code"], "damaged-library") << damage.what;
            EXPECT_TRUE(entry["reason"].get<std::string>().starts_with("定额库已损坏：" +
                                                                        damage.expected))
                << damage.what << entry;
            ++damaged;
          }
      EXPECT_GT(damaged, 0) << damage.what << " " << args[0] << run.receipt;
    }
  }
  // Leaves the demo library intact after the last damage.
  Overwrite(library, whole);
}

}  // namespace
}  // namespace xxj
