#pragma once
// A library of price rows on drive C: for the tests of saving it, with its
// bytes as first written, to tell the old library from the saved one.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "quota/DekProject.h"
#include "quota/ProjectTestSupport.h"
#include "testutil/TestPrefix.h"

namespace xxj::testing {

class SafeSaveTest : public ::testing::Test {
 protected:
  inline static const std::string kLibrary = "C:\\dek\\a.Dek";

  SafeSaveTest() : tap_(prefix_.GetMachine()) { tap_.ForceDirectories("C:\\dek\\"); }

  void BuildLibrary(int rows) {
    rows_ = rows;
    LibraryBuilder builder;
    for (int id = 1; id <= rows_; ++id) builder.Add("TXXJ", PriceRow(id, 2024, id));
    builder.Add("TGLJZM", Item(1, "A")).Add("TForeign", Item(2, "kept"));
    builder.Write(tap_, kLibrary);
    original_ = ReadBytes(tap_, kLibrary);
  }

  void RestoreOriginal() { prefix_.WriteFile("dek/a.Dek", original_); }

  bool Traced(const std::string& utf8Line) const {
    return std::find(tap_.traces.begin(), tap_.traces.end(), utf8Line) != tap_.traces.end();
  }
  // The names in a folder of drive C:.
  std::vector<std::string> FolderEntries(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(prefix_.DriveC() / folder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Opens the library and changes every price, as an import would.
  static void ChangePrices(TDekProject& project, double offset) {
    project.Open(kLibrary);
    for (TCustomObject* row : project.GetTXXJs()->List())
      row->SetFloatValue(TDek_TXXJ::JAN, row->GetFloatValue(TDek_TXXJ::JAN) + offset);
    project.SetModified(true);
  }

  int rows_ = 0;
  xxj::testing::TestPrefix prefix_;
  xxj::testing::TapMachine tap_;
  std::string original_;
};

}  // namespace xxj::testing
