/*
 * Test doubles and row builders for the quota tests. TapMachine wraps a Machine and wraps each
 * file it opens in TapFile. File writes, resizes and flushes, as well as copies, renames and
 * folder flushes, pass through Step. While counting is set, Step records each one as kind and
 * path, and it makes the step whose count equals failAt fail. Trace text sent through the machine
 * is kept as UTF-8 lines. The row helpers build single rows, LibraryBuilder groups them by table
 * and writes a fresh file database, and ExpectSaveRefused runs a whole refused save and checks
 * what it leaves.
 */
#include "quota/ProjectTestSupport.h"

#include <gtest/gtest.h>

#include "filedb/MatrixData.h"
#include "filedb/VelDatabase.h"
#include "quota/DekProject.h"
#include "quota/StoredRowTables.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "support/services/MessageDialog.h"
#include "testutil/RecordingUserInterface.h"

namespace xxj::testing {

namespace {

// A file handle whose changing calls are counted by its machine.
class TapFile : public FileHandleWrapper {
 public:
  // path is kept only to label this file's steps.
  TapFile(TapMachine& machine, std::unique_ptr<FileHandle> inner, std::string path)
      : FileHandleWrapper(std::move(inner)), machine_(machine), path_(std::move(path)) {}
  // A failed step returns -1 without writing anything.
  int64_t Write(const void* buffer, int64_t count) override {
    return machine_.Step("write", path_) ? FileHandleWrapper::Write(buffer, count) : -1;
  }
  // && skips the real call once the step fails, so a failed step changes nothing on disk.
  bool SetEndOfFile() override {
    return machine_.Step("resize", path_) && FileHandleWrapper::SetEndOfFile();
  }
  bool Flush() override { return machine_.Step("flush", path_) && FileHandleWrapper::Flush(); }

 private:
  TapMachine& machine_;
  std::string path_;
};

}  // namespace

// When not counting, every step succeeds and nothing is recorded. The count is compared after the
// push, so it starts at 1: with failAt 3 the third step fails, and a failAt of 0 or less never
// matches.
bool TapMachine::Step(const std::string& kind, const std::string& path) {
  if (!counting) return true;
  steps.push_back(kind + " " + path);
  return static_cast<int>(steps.size()) != failAt;
}

// When the inner machine fails to open, its null is passed on with its error, and no TapFile is
// made.
std::unique_ptr<FileHandle> TapMachine::OpenFile(const std::string& path, FileAccess access,
                                                 uint32_t share, FileDisposition disposition,
                                                 std::string* error) {
  auto file = MachineWrapper::OpenFile(path, access, share, disposition, error);
  if (!file) return nullptr;
  return std::make_unique<TapFile>(*this, std::move(file), path);
}
// The copy step is recorded under the target path, the file that gets changed.
bool TapMachine::CopyFile(const std::string& source, const std::string& target, bool failIfExists,
                          std::string* error) {
  return Step("copy", target) && MachineWrapper::CopyFile(source, target, failIfExists, error);
}
bool TapMachine::CopyFileUnflushed(const std::string& source, const std::string& target,
                                   bool failIfExists, std::string* error) {
  return Step("copy", target) &&
         MachineWrapper::CopyFileUnflushed(source, target, failIfExists, error);
}
// A rename is recorded under its target, the path that gets replaced.
bool TapMachine::MoveFile(const std::string& source, const std::string& target, bool replace) {
  return Step("rename", target) && MachineWrapper::MoveFile(source, target, replace);
}
bool TapMachine::FlushDirectory(const std::string& path) {
  return Step("flush-folder", path) && MachineWrapper::FlushDirectory(path);
}
// Each text is kept as one UTF-8 line, and sending it never fails.
bool TapMachine::SendTrace(const std::u16string& text) {
  traces.push_back(Utf8FromUtf16(text));
  return true;
}

// ------------------------------------------------------------------ rows

std::unique_ptr<TDek_TGLJZM> Item(int id, const std::string& code, const std::string& prices) {
  auto row = std::make_unique<TDek_TGLJZM>();
  row->SetIntValue(TDek_TGLJZM::ID, id);
  row->SetStrValue(TDek_TGLJZM::ZMBH, code);
  // The name is "item " plus the code, which is the form dektool prices shows.
  row->SetStrValue(TDek_TGLJZM::ZMMC, "item " + code);
  row->SetStrValue(TDek_TGLJZM::TGLJZM_DJ, prices);
  return row;
}

std::unique_ptr<TDek_TXXJ> PriceRow(int id, int year, double jan) {
  auto row = std::make_unique<TDek_TXXJ>();
  row->SetIntValue(TDek_TXXJ::ID, id);
  row->SetIntValue(TDek_TXXJ::YEAR, year);
  row->SetFloatValue(TDek_TXXJ::JAN, jan);
  // Stores the yearly average as JAN / 12: 12.5 gives 1.04166666666667, and 360 gives 30.
  row->SetFloatValue(TDek_TXXJ::YAVG, jan / 12);
  return row;
}

std::unique_ptr<TDek_TVersion> Version(int dekId) {
  auto row = std::make_unique<TDek_TVersion>();
  row->SetIntValue(TDek_TVersion::DEKID, dekId);
  row->SetStrValue(TDek_TVersion::DEKMC, "library");
  return row;
}

std::unique_ptr<TDek_TZD> Dictionary(int lx, int dm, const std::string& zwmc,
                                     const std::string& ywmc, int sequence) {
  auto row = std::make_unique<TDek_TZD>();
  row->SetIntValue(TDek_TZD::LX, lx);
  row->SetIntValue(TDek_TZD::DM, dm);
  row->SetStrValue(TDek_TZD::ZWMC, zwmc);
  row->SetStrValue(TDek_TZD::YWMC, ywmc);
  row->SetIntValue(TDek_TZD::Sequence, sequence);
  return row;
}

std::unique_ptr<TDek_TDekOption> Option(const std::string& code, const std::string& value) {
  auto row = std::make_unique<TDek_TDekOption>();
  row->SetStrValue(TDek_TDekOption::VarCode, code);
  row->SetStrValue(TDek_TDekOption::Value, value);
  return row;
}

// A linear search keeps the tables in the order they were first added, and an unknown table is
// appended empty.
std::vector<std::unique_ptr<TBaseDek>>& LibraryBuilder::Rows(const std::string& table) {
  for (auto& entry : tables_)
    if (entry.first == table) return entry.second;
  tables_.emplace_back(table, std::vector<std::unique_ptr<TBaseDek>>());
  return tables_.back().second;
}

// The old file is deleted first, so every write starts a new database, and the tables are written
// in first-added order.
void LibraryBuilder::Write(Machine& machine, const std::string& path,
                           const std::string& ident) const {
  machine.DeleteFile(path);
  TFileDB db(machine, path);
  db.SetIdent(ident);
  for (const auto& [name, rows] : tables_) {
    TDekObjList list(false);
    for (const auto& row : rows) list.Add(row.get());
    TMatrix matrix;
    // The rows of one table are turned into a matrix, which is then written under the table's
    // name.
    SaveRowsToMatrix(list, matrix);
    db.WriteTable(name, matrix);
  }
}

// Opens the file with read and write sharing, so it can read while another handle holds the file.
// It reads the whole file in one call and throws when the file cannot be opened or the read comes
// up short.
std::string ReadBytes(Machine& machine, const std::string& path) {
  auto file =
      machine.OpenFile(path, FileAccess::Read, kShareReadWrite, FileDisposition::OpenExisting);
  if (!file) throw Exception("cannot read " + path);
  std::string bytes(static_cast<size_t>(file->Size()), '\0');
  if (file->Read(bytes.data(), static_cast<int64_t>(bytes.size())) !=
      static_cast<int64_t>(bytes.size()))
    throw Exception("short read " + path);
  return bytes;
}

void ExpectSaveRefused(TapMachine& machine, const std::string& windowsPath,
                       const std::filesystem::path& folder) {
  // The library's bytes before the attempt, to show afterwards that the refused save left it as it
  // was.
  const std::string before = ReadBytes(machine, windowsPath);
  RecordingUserInterface ui;
  TDekProject project(machine, &ui);
  project.Open(windowsPath);
  // The working copy must not be read-only, even when the library is.
  EXPECT_EQ(machine.GetFileAttributes(project.WorkingCopy()) & kFileAttributeReadOnly, 0u);
  project.GetTXXJs()->At<TDek_TXXJ>(0)->SetFloatValue(TDek_TXXJ::JAN, 99);
  project.SetModified(true);
  // A dry run foretells the refusal with the same probes, and they leave
  // nothing behind either.
  EXPECT_EQ(project.FindSaveObstacle(), SaveObstacle::ReadOnlyOrHeld);
  // After showing its one information dialog, the save aborts with EAbort.
  EXPECT_THROW(project.Save(), EAbort);
  ASSERT_EQ(ui.dialogs.size(), 1u);
  EXPECT_EQ(ui.dialogs[0].text,
            Gbk("文件 【") + windowsPath + Gbk("】 ") + "\n\r" + Gbk("只读或被占用，无法保存！"));
  EXPECT_EQ(ui.dialogs[0].caption, Gbk("提示"));
  EXPECT_EQ(ui.dialogs[0].icon, DialogIcon::Information);
  EXPECT_EQ(ReadBytes(machine, windowsPath), before);
  // The folder must hold the library alone: the save leaves no temporary or pending file beside
  // it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1)
      << "nothing is left beside the library";
  // The changes still count as unsaved after the refusal.
  EXPECT_TRUE(project.Modified());
}

}  // namespace xxj::testing
