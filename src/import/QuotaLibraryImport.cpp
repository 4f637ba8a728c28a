#include "import/QuotaLibraryImport.h"

#include <optional>
#include <vector>

#include "filedb/DatabaseDamage.h"
#include "import/ufrmImportXXJ.h"
#include "package/LoadedPackage.h"
#include "platform/LargeBlocks.h"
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

// The stable code of a save obstacle's reason.
const char* ObstacleCode(SaveObstacle obstacle) {
  return obstacle == SaveObstacle::NoRoom ? "disk-full" : "read-only-or-held";
}

LibraryOutcome FailedIn(Step step, const std::string& library, const TLoadedPackage& package,
                        const std::exception& error) {
  const bool aborted = dynamic_cast<const EAbort*>(&error) != nullptr;
  switch (step) {
    case Step::Opening:
      return NotWritten(library, "open-failed", Gbk("无法打开：") + error.what());
    case Step::Importing:
      if (aborted && !package.QuotaLibraryProblem().empty())
        return NotWritten(library, "package-not-for-library",
                          Gbk("信息价文件不能导入定额库：") + package.QuotaLibraryProblem());
      return NotWritten(library, "import-error", Gbk("导入出错：") + error.what());
    case Step::Saving:
      // The save's own notice was shown: the library is read-only or held.
      if (aborted)
        return NotWritten(library, ObstacleCode(SaveObstacle::ReadOnlyOrHeld),
                          SaveObstacleText(SaveObstacle::ReadOnlyOrHeld));
      if (dynamic_cast<const ESaveRefused*>(&error) != nullptr)
        return NotWritten(library, "save-refused", error.what());
      // Someone else wrote the library while the run worked on it: their
      // prices stay, and the user should import again once they are done.
      if (dynamic_cast<const ELibraryChanged*>(&error) != nullptr)
        return NotWritten(library, "changed-by-another",
                          Gbk("打开后已被其他程序修改，为免覆盖其修改，没有保存，请稍后重新导入"));
      return NotWritten(library, "save-failed", Gbk("保存失败：") + error.what());
  }
  return NotWritten(library, "import-error", error.what());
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
      // A library that did not read whole is not touched: saving it would
      // save what did not read as missing.
      if (const std::optional<DatabaseDamage> damage = project.FindDamage()) {
        const std::string reason = Gbk("定额库已损坏：") + DamageText(*damage);
        TraceLine(machine, library + " " + reason);
        outcomes.push_back(NotWritten(library, "damaged-library", reason));
        continue;
      }
      project.SetModified(true);
      step = Step::Importing;
      PriceChanges changes;
      int mergedRows = 0;
      const bool imported = ImportIntoProject(package, project, mergedRows, &changes);
      if (mergedRows == 0) {
        outcomes.push_back(
            {library, LibraryOutcome::Result::Unchanged, Gbk("信息价中没有该定额库的材料"), {},
             "no-materials-for-library"});
        result = result || imported;
        continue;
      }
      // Prices already in: saving would rewrite the library, and keep it for
      // undo, without a price of its own changed.
      if (changes.monthPrices == 0 && changes.newRows == 0) {
        outcomes.push_back({library, LibraryOutcome::Result::Unchanged,
                            Gbk("价格已是信息价的价格"), changes, "prices-already-in"});
        result = result || imported;
        continue;
      }
      step = Step::Saving;
      // The package's rows and the merge's index are gone; the save builds
      // its large forms in blocks of their own. The dry run gives the pages
      // back as well, or the next library would start on a fuller heap than
      // the real run's.
      ReturnFreeHeapPages();
      if (dryRun) {
        const SaveObstacle obstacle = project.FindSaveObstacle();
        if (obstacle != SaveObstacle::None) {
          outcomes.push_back(
              NotWritten(library, ObstacleCode(obstacle), SaveObstacleText(obstacle)));
          continue;
        }
        outcomes.push_back({library, LibraryOutcome::Result::Written, {}, changes, {}});
        result = result || imported;
        continue;
      }
      PostProgress(ui, Gbk("正在保存，请稍候"), 4, 4);
      project.SetReplaceHook(keeper);
      project.SaveAndClose();
      report += ExtractFileName(library) + ";";
      outcomes.push_back({library, LibraryOutcome::Result::Written, {}, changes, {}});
      result = result || imported;
    } catch (const std::exception& e) {
      TraceLine(machine, library + Gbk(" 未导入：") + e.what());
      outcomes.push_back(FailedIn(step, library, package, e));
    } catch (...) {
      TraceLine(machine, library + Gbk(" 未导入"));
      outcomes.push_back(NotWritten(library, "import-error", Gbk("导入出错")));
    }
  }
  return result;
}

bool ImportIntoProject(TLoadedPackage& package, TDekProject& project, int& mergedRows,
                       PriceChanges* changes) {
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
  mergedRows = form.MergedRows;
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
