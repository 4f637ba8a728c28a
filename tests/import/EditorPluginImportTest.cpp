/*
 * Tests ImportThroughEditorPlugin against a fake host folder inside a test prefix. The fixture
 * writes velmora.ini, copies a recording plug-in into FunPlugins and drops a per-process .bpl
 * library beside them. Environment variables steer the plug-in: XXJ_PLUGIN_RECORD names the file
 * it writes its record to, XXJ_PLUGIN_ANSWER sets its answer, and XXJ_PLUGIN_LOOK_FOR names a path
 * whose presence it reports as "present yes/no". Each test checks the returned end, the record,
 * any dialogs, and whether a copy of the library is left beside the program.
 */
#include "import/EditorPluginImport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/Machine.h"
#include "support/base/TextEncoding.h"
#include "support/services/FileRoutines.h"
#include "testutil/Environment.h"
#include "testutil/RecordingUserInterface.h"
#include "testutil/TestPrefix.h"
#include "testutil/TraceCapture.h"

namespace xxj {
namespace {

namespace fs = std::filesystem;
using End = PluginResult::End;

// Every import gets this package path, and a called plug-in echoes it after "package " in its
// record.
const std::string kPackage = "C:\\xxjInstal\\prices.xxj";

// Sets an environment variable for its own lifetime, then restores the earlier value on
// destruction, or unsets the variable if it had none; name_ keeps the caller's pointer, so the
// name must outlive the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // The old value is copied into a string before SetEnvironment runs, because the pointer getenv
    // returned may not stay valid once the variable changes.
    if (const char* old = std::getenv(name)) previous_ = old;
    testing::SetEnvironment(name, value);
  }
  ~ScopedEnv() {
    if (previous_)
      testing::SetEnvironment(name_, *previous_);
    else
      testing::UnsetEnvironment(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

class EditorPluginImport : public ::testing::Test {
 protected:
  // recordEnv_ reads record_, which works only because record_ is declared before recordEnv_ and
  // prefix before both; reordering the fields would hand the plug-in an empty path.
  EditorPluginImport()
      : record_(prefix.Path() / "record.txt"),
        recordEnv_("XXJ_PLUGIN_RECORD", record_.string()),
        libraryFolder(Gbk("C:\\Zenvo\\..\\深圳\\定额库\\")) {}

  // The host program folder: its configuration, its plug-in, a ".bpl" library.
  void MakeHost(const std::string& ini, bool withPlugin = true) {
    // An empty ini writes no velmora.ini at all, which is the "no velmora.ini" case.
    if (!ini.empty()) prefix.WriteFile("Zenvo/velmora.ini", ini);
    if (withPlugin) {
      fs::create_directories(prefix.DriveC() / "Zenvo/FunPlugins");
      // overwrite_existing lets one test call MakeHost repeatedly.
      fs::copy_file(XXJ_RECORDING_PLUGIN, prefix.DriveC() / "Zenvo/FunPlugins/XXJEditorDLL.dll",
                    fs::copy_options::overwrite_existing);
    }
    prefix.WriteFile("Zenvo/" + bpl, "host library");
  }
  End Import(const std::string& host = "C:\\Zenvo\\") {
    // The default host is the Windows-style C:\Zenvo\, the same folder MakeHost fills under
    // DriveC().
    return ImportThroughEditorPlugin(prefix.GetMachine(), ui, kPackage, host, libraryFolder).end;
  }
  // What the plug-in recorded; empty when it was not called.
  std::string Record() const {
    return fs::exists(record_) ? testing::TempFolder::ReadFile(record_) : std::string();
  }
  // The place a copy of the host's library takes beside the program.
  fs::path ProgramCopy() {
    // ApplicationFolder gives a path on the machine, and ToUnixPath turns it into one the test can
    // open directly.
    return fs::path(prefix.GetMachine().ToUnixPath(ApplicationFolder(prefix.GetMachine()))) / bpl;
  }

  testing::TestPrefix prefix;
  testing::RecordingUserInterface ui;
  fs::path record_;
  ScopedEnv recordEnv_;
  std::string libraryFolder;
  // Unique per process: the program folder is shared by tests running at once.
  std::string bpl = "rtl" + std::to_string(getpid()) + ".bpl";
};

TEST_F(EditorPluginImport, CallsThePluginOnlyWhenTheConfigurationAsksForIt) {
  // The full record of one call: an "application set" line, then the package and folder lines,
  // each ending in a newline.
  const std::string called = "application set\npackage " + kPackage + "\nfolder " +
                             Gbk("C:\\Zenvo\\..\\深圳\\定额库\\") + "\n";
  // Beyond the basic switch, the cases show that section and key names match in any letter case,
  // that spaces around '=' are accepted, and that an answer of 2 still counts as imported while 0
  // does not.
  struct Case {
    const char* what;
    std::string ini;
    const char* answer;
    bool called;
    End result;
  } cases[] = {
      {"no velmora.ini", "", "1", false, End::NotConfigured},
      {"UseNewVerXXJ=0", "[AppConfig]\nUseNewVerXXJ=0\n", "1", false, End::NotConfigured},
      {"UseNewVerXXJ=2", "[AppConfig]\nUseNewVerXXJ=2\n", "1", false, End::NotConfigured},
      {"2016 allowed",
       "[AppConfig]\nUseNewVerXXJ=1\nSoftVersionName=Zenvo2016\nCanImpXXJ2018New=1\n", "1", true,
       End::Imported},
      {"2013", "[appconfig]\nusenewverxxj = 1\nSoftVersionName=Zenvo2013\n", "1", true,
       End::Imported},
      {"answer false", "[AppConfig]\nUseNewVerXXJ=1\n", "0", true, End::NotImported},
      {"answer 2", "[AppConfig]\nUseNewVerXXJ=1\n", "2", true, End::Imported},
  };
  // The ini and record are removed before each case so nothing leaks into the next; the plug-in
  // file is simply overwritten.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(prefix.DriveC() / "Zenvo/velmora.ini");
    fs::remove(record_);
    MakeHost(c.ini);
    ScopedEnv answer("XXJ_PLUGIN_ANSWER", c.answer);
    EXPECT_EQ(Import(), c.result);
    EXPECT_EQ(Record(), c.called ? called : "");
    EXPECT_TRUE(ui.dialogs.empty());
    // No case may leave a copy of the host library beside the program.
    EXPECT_FALSE(fs::exists(ProgramCopy()));
  }
}

TEST_F(EditorPluginImport, OutdatedEditionIsToldToUpdate) {
  // Unlike the "2016 allowed" case, CanImpXXJ2018New=0 stops the import before the plug-in runs,
  // so the record stays empty and exactly one information dialog appears instead.
  MakeHost("[AppConfig]\nUseNewVerXXJ=1\nSoftVersionName=Zenvo2016 SP1\nCanImpXXJ2018New=0\n");
  ScopedEnv answer("XXJ_PLUGIN_ANSWER", "0");
  EXPECT_EQ(Import(), End::NotImported) << "the installation's libraries get no prices";
  EXPECT_EQ(Record(), "");
  ASSERT_EQ(ui.dialogs.size(), 1u);
  EXPECT_EQ(ui.dialogs[0].caption, Gbk("提示"));
  EXPECT_EQ(ui.dialogs[0].icon, DialogIcon::Information);
  // rfind with position 0 is a starts-with test.
  EXPECT_EQ(ui.dialogs[0].text.rfind(Gbk("您使用的Zenvo2016版不是最新版本，请登录"), 0), 0u);
  EXPECT_NE(ui.dialogs[0].text.find(Gbk("升级为最新版本！\r\n升级后再重新导入信息价！")),
            std::string::npos);
}

TEST_F(EditorPluginImport, HostLibrariesAreBesideTheProgramOnlyDuringTheCall) {
  // The plug-in checks for the program-side copy while it runs, so "present yes" means the copy
  // existed during the call.
  ScopedEnv look("XXJ_PLUGIN_LOOK_FOR", ProgramCopy().string());
  MakeHost("[AppConfig]\nUseNewVerXXJ=1\n");
  EXPECT_EQ(Import(), End::Imported);
  EXPECT_NE(Record().find("present yes"), std::string::npos);
  EXPECT_FALSE(fs::exists(ProgramCopy()));

  fs::remove(record_);
  // NeedNotBPLWhenImpXXJ=1 skips the copy, so the plug-in sees nothing there.
  MakeHost("[AppConfig]\nUseNewVerXXJ=1\nNeedNotBPLWhenImpXXJ=1\n");
  EXPECT_EQ(Import(), End::Imported);
  EXPECT_NE(Record().find("present no"), std::string::npos);

  // A library of that name the program already has is neither replaced nor removed.
  fs::remove(record_);
  MakeHost("[AppConfig]\nUseNewVerXXJ=1\n");
  { std::ofstream(ProgramCopy()) << "program's own"; }
  EXPECT_EQ(Import(), End::Imported);
  EXPECT_NE(Record().find("present yes"), std::string::npos);
  EXPECT_EQ(testing::TempFolder::ReadFile(ProgramCopy()), "program's own");
  // Removed by hand because the program folder is shared between concurrent tests.
  fs::remove(ProgramCopy());
}

TEST_F(EditorPluginImport, HostInTheProgramFolderCopiesNothing) {
  // The program folder, written in other letter case, is the host folder.
  const fs::path program = prefix.GetMachine().ToUnixPath(ApplicationFolder(prefix.GetMachine()));
  // The destructor clears what the test puts into the shared program folder, even if an
  // expectation fails partway.
  struct Cleanup {
    fs::path ini, bpl, plugins;
    ~Cleanup() {
      fs::remove(ini);
      fs::remove(bpl);
      fs::remove_all(plugins);
    }
  } cleanup{program / "velmora.ini", program / bpl, program / "FunPlugins"};
  std::ofstream(cleanup.ini) << "[AppConfig]\nUseNewVerXXJ=1\n";
  std::ofstream(cleanup.bpl) << "host library";
  fs::create_directories(program / "FunPlugins");
  const fs::path plugin = program / "FunPlugins" / "XXJEditorDLL.dll";
  fs::copy_file(XXJ_RECORDING_PLUGIN, plugin, fs::copy_options::overwrite_existing);

  // The host path is passed upper-cased, yet it is still recognised as the program folder, so the
  // plug-in is called and the library keeps its content.
  EXPECT_EQ(
      ImportThroughEditorPlugin(prefix.GetMachine(), ui, kPackage,
                                UpperAscii(ApplicationFolder(prefix.GetMachine())), libraryFolder)
          .end,
      End::Imported);
  EXPECT_NE(Record().find("package " + kPackage), std::string::npos);
  EXPECT_EQ(testing::TempFolder::ReadFile(cleanup.bpl), "host library");
}

TEST_F(EditorPluginImport, PluginThatDoesNotLoadIsTracedAndChangesNothing) {
  // Imports run through trace.GetMachine() so that whatever they trace is captured.
  testing::TraceCapture trace(prefix.GetMachine());
  const auto import = [&] {
    return ImportThroughEditorPlugin(trace.GetMachine(), ui, kPackage, "C:\\Zenvo\\", libraryFolder)
        .end;
  };
  MakeHost("[AppConfig]\nUseNewVerXXJ=1\n", false);
  EXPECT_EQ(import(), End::NotImported);  // no plug-in file at all
  // The file now exists but is not a loadable library, so loading it fails.
  prefix.WriteFile("Zenvo/FunPlugins/XXJEditorDLL.dll", "MZ\x90 a Windows library");
  EXPECT_EQ(import(), End::NotImported);
  EXPECT_EQ(Record(), "");
  EXPECT_FALSE(fs::exists(ProgramCopy()));
  // Across both failed imports exactly one trace line appears: it starts with the plug-in's
  // Windows path and carries more than 12 further characters of detail.
  const std::vector<std::string> lines = trace.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("C:\\Zenvo\\FunPlugins\\XXJEditorDLL.dll", 0), 0u) << lines[0];
  EXPECT_GT(lines[0].size(), std::string("C:\\Zenvo\\FunPlugins\\XXJEditorDLL.dll").size() + 12);
}

}  // namespace
}  // namespace xxj
