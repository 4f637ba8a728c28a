#include "import/QuotaLibraryImport.h"

#include <vector>

#include "filedb/VelDatabase.h"
#include "import/ufrmImportXXJ.h"
#include "package/uVelFile.h"
#include "platform/Machine.h"
#include "quota/DekProject.h"
#include "support/Errors.h"
#include "support/FileRoutines.h"
#include "support/NumberText.h"
#include "support/Progress.h"
#include "support/TextEncoding.h"
#include "support/Trace.h"

namespace xxj {

namespace {

bool HasExtension(const std::string& path, std::string_view extension) {
  const std::string name = ExtractFileName(path);
  return name.size() >= extension.size() &&
         SameTextAscii(std::string_view(name).substr(name.size() - extension.size()), extension);
}

// Refuses a package that cannot be imported anywhere before any library is
// opened. Packages of other extensions are not checked here.
void CheckPackage(const std::string& packagePath) {
  if (HasExtension(packagePath, ".nxxj") || HasExtension(packagePath, ".exxj")) {
    std::string ident;
    try {
      ident = TFileDB(packagePath).GetIdent();
    } catch (const EAbort&) {
      throw;
    } catch (const std::exception& e) {
      throw Exception(packagePath + ": " + e.what());
    }
    int32_t libraryId = 0;
    if (!TryStrToInt(ident, libraryId))
      throw Exception(packagePath + Gbk(": 定额库编号无效 \"") + ident + "\"");
  } else if (HasExtension(packagePath, ".xxj")) {
    TXxjFile(packagePath, kOpenRead).QuotaLibraryId();
  }
}

}  // namespace

bool ImportIntoQuotaLibraries(const std::string& packagePath, const std::string& folder,
                              std::string& report) {
  if (!CurrentMachine().FileExists(packagePath)) return false;
  CheckPackage(packagePath);
  std::vector<std::string> libraries;
  FindFiles(folder, ".Dek", libraries, false);
  bool result = false;
  for (const std::string& library : libraries) {
    // A library that fails is left as it was and the next one goes on; the
    // trace says why, since no message may have been shown.
    try {
      TDekProject project;
      project.Open(library);
      TraceLine(library);
      PostProgress(Gbk("正在打开定额库|") + ExtractFileName(library), 4, 4);
      project.SetModified(true);
      const bool imported = ImportIntoProject(packagePath, project);
      PostProgress(Gbk("正在保存，请稍候"), 4, 4);
      project.Save();
      report += ExtractFileName(library) + ";";
      result = result || imported;
    } catch (const std::exception& e) {
      TraceLine(library + Gbk(" 未导入：") + e.what());
    } catch (...) {
      TraceLine(library + Gbk(" 未导入"));
    }
  }
  return result;
}

bool ImportIntoProject(const std::string& packagePath, TDekProject& project) {
  TfrmImportXXJ form;
  form.FilterByLibrary = true;
  form.Silent = true;
  form.Project = &project;
  std::vector<TRegionEntry> regions;
  project.FillRegionList(regions, 21);
  if (regions.empty()) throw Exception(project.FileName() + Gbk(": 定额库没有地区"));
  form.RegionCode = regions.front().number;
  form.RunBatchImport(packagePath);
  return true;
}

}  // namespace xxj
