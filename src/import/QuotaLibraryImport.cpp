#include "import/QuotaLibraryImport.h"

#include <vector>

#include "import/ufrmImportXXJ.h"
#include "package/LoadedPackage.h"
#include "quota/DekProject.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "support/services/FileRoutines.h"
#include "support/services/Progress.h"
#include "support/services/Trace.h"
#include "support/services/UserInterface.h"

namespace xxj {

namespace {

// The step a library was in when it failed: it names the reason.
enum class Step { Opening, Importing, Saving };

std::string ReasonOf(Step step, const TLoadedPackage& package, const std::string& error,
                     bool aborted) {
  switch (step) {
    case Step::Opening:
      return Gbk("无法打开：") + error;
    case Step::Importing:
      if (aborted && !package.QuotaLibraryProblem().empty())
        return Gbk("信息价文件不能导入定额库：") + package.QuotaLibraryProblem();
      return Gbk("导入出错：") + error;
    case Step::Saving:
      // The save's own notice was shown: the library is read-only or held.
      if (aborted) return Gbk("只读或被占用，无法保存");
      return Gbk("保存失败：") + error;
  }
  return error;
}

}  // namespace

bool ImportIntoQuotaLibraries(Machine& machine, UserInterface* ui, TLoadedPackage& package,
                              const std::string& folder, std::string& report,
                              LibraryOutcomes& outcomes, bool dryRun, LibraryReplaceHook* keeper) {
  std::vector<std::string> libraries;
  FindFiles(machine, folder, ".Dek", libraries, false);
  bool result = false;
  for (const std::string& library : libraries) {
    // A library that fails is left as it was and the next one goes on; its
    // outcome and the trace say why.
    Step step = Step::Opening;
    try {
      TDekProject project(machine, ui);
      project.Open(library);
      TraceLine(machine, library);
      PostProgress(ui, Gbk("正在打开定额库|") + ExtractFileName(library), 4, 4);
      project.SetModified(true);
      step = Step::Importing;
      PriceChanges changes;
      const bool imported = ImportIntoProject(package, project, dryRun ? &changes : nullptr);
      if (dryRun) {
        outcomes.push_back({library, LibraryOutcome::Result::Written, {}, changes});
        result = result || imported;
        continue;
      }
      PostProgress(ui, Gbk("正在保存，请稍候"), 4, 4);
      step = Step::Saving;
      project.SetReplaceHook(keeper);
      project.Save();
      report += ExtractFileName(library) + ";";
      outcomes.push_back({library, LibraryOutcome::Result::Written, {}, {}});
      result = result || imported;
    } catch (const std::exception& e) {
      TraceLine(machine, library + Gbk(" 未导入：") + e.what());
      const bool aborted = dynamic_cast<const EAbort*>(&e) != nullptr;
      outcomes.push_back(NotWritten(library, ReasonOf(step, package, e.what(), aborted)));
    } catch (...) {
      TraceLine(machine, library + Gbk(" 未导入"));
      outcomes.push_back(NotWritten(library, Gbk("导入出错")));
    }
  }
  return result;
}

bool ImportIntoProject(TLoadedPackage& package, TDekProject& project, PriceChanges* changes) {
  TfrmImportXXJ form(project.GetMachine(), project.GetUserInterface());
  form.CountChanges = changes != nullptr;
  form.FilterByLibrary = true;
  form.Silent = true;
  form.Project = &project;
  std::vector<TRegionEntry> regions;
  project.FillRegionList(regions, 21);
  if (regions.empty()) throw Exception(project.FileName() + Gbk(": 定额库没有地区"));
  form.RegionCode = regions.front().number;
  form.RunBatchImport(package);
  if (changes != nullptr) *changes = form.Changes;
  return true;
}

bool TQuotaLibraryRoute::Import(TLoadedPackage& package, const TImportSettings& settings,
                                const TInstallation& installation, RouteOutput& output) {
  // A dry run's libraries are told line by line, not listed as imported.
  std::string imported;
  const bool result =
      ImportIntoQuotaLibraries(machine_, ui_, package, QuotaLibraryFolder(installation.folder),
                               imported, output.outcomes, settings.DryRun, keeper_);
  if (!settings.DryRun) output.text = std::move(imported);
  return result;
}

}  // namespace xxj
