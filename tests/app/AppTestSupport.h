#pragma once
// What the application tests share: a machine over a test prefix whose
// processes, executable and temporary folder the test chooses, packages and
// installers made in the prefix, and import routes that record their calls.

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "import/EditorPluginImport.h"
#include "import/ImportRoute.h"
#include "platform/Machine.h"
#include "testutil/TestPrefix.h"

namespace xxj::testing {

// The prefix's machine with the installer's own view of the world chosen by
// the test: the running processes, the executable's path (default
// "C:\inst\xxjinstall.exe") and the temporary folder (default "C:\temp\").
class AppMachine : public MachineWrapper {
 public:
  using MachineWrapper::MachineWrapper;

  std::vector<std::string> processNames;
  std::string executablePath = "C:\\inst\\xxjinstall.exe";
  std::string tempPath = "C:\\temp\\";
  // Folders ForceDirectories refuses to create (exact Windows paths).
  std::vector<std::string> unwritableFolders;
  // Folders (Windows paths ending with "\") in which no file opens for
  // writing: the machine says access is denied.
  std::vector<std::string> readOnlyFolders;
  // GUIDs NewGuid hands out first, in order; then random ones.
  std::deque<std::array<uint8_t, 16>> guids;
  // Bytes that may still be written, over all files, as on a disk that
  // fills up; -1 for no limit.
  int64_t writeBudget = -1;

  std::unique_ptr<FileHandle> OpenFile(const std::string& path, FileAccess access, uint32_t share,
                                       FileDisposition disposition,
                                       std::string* error = nullptr) override;

  bool ForceDirectories(const std::string& p) override;
  std::string TempPath() override { return tempPath; }
  std::string ExecutablePath() override { return executablePath; }
  std::vector<std::string> RunningProcessNames() override { return processNames; }
  std::array<uint8_t, 16> NewGuid() override;
};

// A test prefix with an AppMachine over it, the machine its tests hand on.
class AppPrefix {
 public:
  AppPrefix();
  TestPrefix prefix;
  AppMachine machine;
};

struct PackageSpec {
  std::string name;    // UTF-8
  std::string remark;  // UTF-8
  int32_t libraryId = 102013;
  int32_t startDate = 43800;  // 2019-12-01
  int32_t endDate = 43800;
};

// The bytes of an information-price package with that header and no entries.
std::string PackageBytes(const PackageSpec& spec);

// An installer image ("MZ" and filler) followed by a payload of the packages
// and the INI text (GBK bytes).
std::string InstallerBytes(const std::vector<std::string>& packages, const std::string& iniText);

// Names of the entries of a Windows folder, "." and ".." left out, sorted.
std::vector<std::string> FolderEntries(Machine& machine, const std::string& windowsFolder);
std::string ReadWindowsFile(Machine& machine, const std::string& windowsPath);

// Routes that record every call and answer as scripted.
class RecordingRoutes {
 public:
  struct Call {
    std::string engine;  // "legacy", "libraries" or "plugin"
    std::string folder;  // installation (legacy) or library folder
    std::string extra;   // edition label (legacy), host folder (plug-in)
  };

  RecordingRoutes();
  RecordingRoutes(const RecordingRoutes&) = delete;
  RecordingRoutes& operator=(const RecordingRoutes&) = delete;

  // The three routes, for a driver or a run.
  ImportRoutes Routes() { return {legacy_, libraries_, plugin_}; }

  // Answers; a folder that starts with one of failingFolders raises an
  // error instead.
  bool legacyResult = true;
  bool librariesResult = true;
  PluginResult::End pluginResult = PluginResult::End::NotConfigured;
  std::string librariesText = "a.Dek;";
  // Outcomes every quota-library call adds; when librariesOutcomesByCall is
  // not empty, each call takes and adds its first entry instead.
  LibraryOutcomes librariesOutcomes;
  std::deque<LibraryOutcomes> librariesOutcomesByCall;
  std::vector<std::string> failingFolders;
  // Runs inside every legacy call, e.g. to look at the package's settings.
  std::function<void(const TImportSettings&)> onLegacy;

  std::vector<Call> calls;

 private:
  class Route : public ImportRoute {
   public:
    Route(RecordingRoutes& owner, std::string engine) : owner_(owner), engine_(std::move(engine)) {}
    bool Import(TLoadedPackage& package, const TImportSettings& settings,
                const TInstallation& installation, RouteOutput& output) override;

   private:
    RecordingRoutes& owner_;
    std::string engine_;
  };
  void MaybeFail(const std::string& folder) const;

  Route legacy_{*this, "legacy"};
  Route libraries_{*this, "libraries"};
  Route plugin_{*this, "plugin"};
};

}  // namespace xxj::testing
