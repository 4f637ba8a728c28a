// What the machine asks of Windows itself: the registry's 32-bit view,
// processes, files held elsewhere and the trace viewer's window.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "platform/Machine.h"
#include "support/base/TextEncoding.h"
#include "testutil/ChildProcess.h"
#include "testutil/TestPrefix.h"

namespace xxj {
namespace {

namespace fs = std::filesystem;
using testing::TestPrefix;

// The values are written under Wow6432Node but opened through the Bits32 view with upper-case
// SOFTWARE and a leading and trailing backslash. So the lookup must trim the backslashes and match
// the key path without regard to case.
TEST(Win32Registry, HostKeysLiveInThe32BitView) {
  TestPrefix prefix;
  prefix.WriteSystemReg(
      {{"Software\\Wow6432Node\\Velmora\\ZKPM2016_SZ", "CurVer", "2016"},
       {"Software\\Wow6432Node\\Velmora\\ZKPM2016_SZ", "ExePath", "C:\\Velmora\\深圳\\h.exe"}});
  Machine& machine = prefix.GetMachine();
  auto key = machine.OpenRegistryKey(RegistryHive::LocalMachine,
                                     "\\SOFTWARE\\Velmora\\ZKPM2016_SZ\\", RegistryView::Bits32);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->ReadString("CurVer"), "2016");
  // The stored path is Chinese text in UTF-8, but ReadString returns GBK bytes, so the expected
  // value goes through Gbk.
  EXPECT_EQ(key->ReadString("ExePath"), Gbk("C:\\Velmora\\深圳\\h.exe"));
  // Value names match without regard to case: "curver" finds "CurVer".
  EXPECT_TRUE(key->HasValue("curver"));
  EXPECT_FALSE(key->HasValue("Missing"));
  // A missing value reads as an empty string rather than failing, so only HasValue tells an empty
  // value from no value.
  EXPECT_EQ(key->ReadString("Missing"), "");
  auto names = key->ValueNames();
  // The order of ValueNames is not relied on; sorting makes the comparison independent of
  // enumeration order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"CurVer", "ExePath"}));
  auto parent = machine.OpenRegistryKey(RegistryHive::LocalMachine, "Software\\Velmora",
                                        RegistryView::Bits32);
  ASSERT_NE(parent, nullptr);
  // Only one subkey was written under this parent, so the list holds exactly that one name.
  EXPECT_EQ(parent->SubKeyNames(), (std::vector<std::string>{"ZKPM2016_SZ"}));
  // The 64-bit programs' view does not hold them.
  EXPECT_EQ(machine.OpenRegistryKey(RegistryHive::LocalMachine, "Software\\Velmora",
                                    RegistryView::Native),
            nullptr);
}

TEST(Win32Processes, SnapshotListsThisProgramAndSeesFilesHeldElsewhere) {
  TestPrefix prefix;
  Machine& machine = prefix.GetMachine();
  const std::vector<std::string> names = machine.RunningProcessNames();
  // The snapshot lists image names, so the test binary's own file name must appear among them.
  EXPECT_NE(std::find(names.begin(), names.end(), "test_platform.exe"), names.end());
  EXPECT_TRUE(machine.ProcessRunning(machine.ProcessId()));
  // Id 0 must not count as a running process.
  EXPECT_FALSE(machine.ProcessRunning(0));

  // The file is written as held/library.Dek but looked up as C:\held\LIBRARY.dek, which differs in
  // the case of both name and extension. So the lookups below must match names without regard to
  // case.
  const fs::path file = prefix.WriteFile("held/library.Dek", "x");
  const std::string path = "C:\\held\\LIBRARY.dek";
  EXPECT_FALSE(machine.FileOpenInOtherProcess(path));
  {
    // Opening the file from this process, even with read sharing, must not count: only handles of
    // other processes make a file held elsewhere.
    const auto own =
        machine.OpenFile(path, FileAccess::Read, kShareRead, FileDisposition::OpenExisting);
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(machine.FileOpenInOtherProcess(path)) << "this process is no other";
  }
  // The pid is kept outside the child's scope so it can be checked again after the child has
  // ended.
  uint32_t childPid = 0;
  {
    // The child keeps the file open while the object lives; leaving the scope ends it, which the
    // checks after the block rely on.
    const testing::HoldingChild child(file.string().c_str());
    childPid = child.Pid();
    EXPECT_TRUE(machine.ProcessRunning(childPid));
    EXPECT_TRUE(machine.FileOpenInOtherProcess(path));
  }
  EXPECT_FALSE(machine.FileOpenInOtherProcess(path));
  EXPECT_FALSE(machine.ProcessRunning(childPid));
  // An id whose process has already exited must read as not running.
  EXPECT_FALSE(machine.ProcessRunning(testing::EndedProcessId()));
}

// A hidden window of the trace viewer's class on the test's own thread: a
// line sent to it is handled inside the sending call.
class ViewerWindow {
 public:
  // Registers the TTraceForm class with Procedure as its window procedure and creates a small
  // window that is never shown. The object's address goes into GWLP_USERDATA so that the static
  // Procedure can reach lines_.
  ViewerWindow() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &ViewerWindow::Procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"TTraceForm";
    RegisterClassW(&windowClass);
    window_ = CreateWindowExW(0, L"TTraceForm", L"trace viewer", WS_OVERLAPPED, 0, 0, 10, 10,
                              nullptr, nullptr, windowClass.hInstance, nullptr);
    if (window_ == nullptr) throw std::runtime_error("no TTraceForm window");
    // Messages sent during CreateWindowExW arrive before this line, while the user data is still
    // null, so Procedure hands them to DefWindowProcW.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~ViewerWindow() { DestroyWindow(window_); }
  ViewerWindow(const ViewerWindow&) = delete;
  ViewerWindow& operator=(const ViewerWindow&) = delete;

  // The lines are moved out, so a second call with no new messages in between returns an empty
  // vector.
  std::vector<std::string> Lines() { return std::move(lines_); }

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* viewer = reinterpret_cast<ViewerWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message != WM_COPYDATA || viewer == nullptr)
      return DefWindowProcW(window, message, wParam, lParam);
    // lpData holds UTF-16 and cbData counts bytes, so cbData / 2 is the number of char16_t units:
    // "定额库 A" is 5 units in 10 bytes.
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    viewer->lines_.push_back(GbkFromUtf16(
        std::u16string_view(static_cast<const char16_t*>(data->lpData), data->cbData / 2)));
    // Any message other than WM_COPYDATA goes to DefWindowProcW; a copied line is recorded and
    // answered with TRUE.
    return TRUE;
  }

  HWND window_ = nullptr;
  std::vector<std::string> lines_;
};

TEST(Win32Trace, LinesGoToTheViewersWindowAsUtf16) {
  TestPrefix prefix;
  Machine& machine = prefix.GetMachine();
  // No window of the TTraceForm class exists yet, so the viewer is absent and sending fails.
  EXPECT_FALSE(machine.TraceViewerPresent());
  EXPECT_FALSE(machine.SendTrace(u"nobody"));
  ViewerWindow viewer;
  EXPECT_TRUE(machine.TraceViewerPresent());
  // Lines can be read right after this call, with no message loop run in between.
  EXPECT_TRUE(machine.SendTrace(u"定额库 A"));
  EXPECT_EQ(viewer.Lines(), (std::vector<std::string>{Gbk("定额库 A")}));
}

TEST(Win32Paths, TheOsPathOfAWindowsPathIsItsUtf8Form) {
  TestPrefix prefix;
  Machine& machine = prefix.GetMachine();
  // ToUnixPath turns the GBK bytes into UTF-8 and keeps the backslashes.
  EXPECT_EQ(machine.ToUnixPath(Gbk("C:\\深圳\\a.txt")), "C:\\深圳\\a.txt");
  // FromUnixPath goes the other way, turning UTF-8 into GBK and forward slashes into backslashes.
  EXPECT_EQ(machine.FromUnixPath("C:/深圳/a.txt"), Gbk("C:\\深圳\\a.txt"));
  // ".." removes the directory before it: C:\a\..\b.txt becomes C:\b.txt.
  EXPECT_EQ(machine.FullPath("C:\\a\\..\\b.txt"), "C:\\b.txt");
  const std::string temp = machine.TempPath();
  ASSERT_FALSE(temp.empty());
  // The temporary path ends with a backslash, so a file name can be appended directly.
  EXPECT_EQ(temp.back(), '\\');
  EXPECT_TRUE(machine.DirectoryExists(temp));
}

}  // namespace
}  // namespace xxj
