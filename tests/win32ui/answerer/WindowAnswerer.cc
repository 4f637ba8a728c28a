// Runs an installer in its windows as a user would, from outside its
// process: the selection dialog is started with 开始导入, the progress
// window is watched while the import runs, the summary box is answered and
// the report the shell opens is closed. Each window is saved as a picture
// on the way, so a person can look at the run.
//
// Usage: xxjwinanswerer <picture folder> <installer> [arguments...]
// Exit status: the installer's, or 3 when a window did not show in time.

#include <windows.h>

#include <cstdio>
#include <string>

#include "../WindowImage.h"

namespace {

constexpr DWORD kPatienceMilliseconds = 120000;

DWORD installerProcess = 0;

struct Search {
  const wchar_t* windowClass;  // nullptr: any
  std::wstring captionStart;   // empty: any
  bool anyProcess;             // the shell's viewer runs in a process of its own
  HWND found;
};

std::wstring TextOf(HWND window) {
  wchar_t text[512] = {};
  GetWindowTextW(window, text, 512);
  return text;
}

BOOL CALLBACK Match(HWND window, LPARAM parameter) {
  auto& search = *reinterpret_cast<Search*>(parameter);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (!search.anyProcess && process != installerProcess) return TRUE;
  if (!IsWindowVisible(window)) return TRUE;
  wchar_t windowClass[64] = {};
  GetClassNameW(window, windowClass, 64);
  if (search.windowClass != nullptr && std::wstring(windowClass) != search.windowClass) return TRUE;
  if (TextOf(window).rfind(search.captionStart, 0) != 0) return TRUE;
  search.found = window;
  return FALSE;
}

HWND WaitForWindow(const wchar_t* windowClass, const std::wstring& captionStart,
                   bool anyProcess = false) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < kPatienceMilliseconds) {
    Search search{windowClass, captionStart, anyProcess, nullptr};
    EnumWindows(&Match, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) {
      // Shown is not yet painted: give it a moment.
      Sleep(300);
      return search.found;
    }
    Sleep(20);
  }
  return nullptr;
}

void Picture(HWND window, const std::string& folder, const char* name) {
  const std::string path = folder + "/" + name + ".bmp";
  const bool saved = xxj::testing::SaveWindowImage(window, path);
  std::printf("%s %s\n", saved ? "picture" : "no picture", path.c_str());
}

int Fail(const char* what) {
  std::printf("the %s did not show\n", what);
  return 3;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fputs("usage: xxjwinanswerer <picture folder> <installer> [arguments...]\n", stderr);
    return 2;
  }
  char folder[MAX_PATH] = {};
  WideCharToMultiByte(CP_ACP, 0, argv[1], -1, folder, MAX_PATH, nullptr, nullptr);
  CreateDirectoryW(argv[1], nullptr);
  std::wstring commandLine = L"\"" + std::wstring(argv[2]) + L"\"";
  for (int i = 3; i < argc; ++i) commandLine += L" \"" + std::wstring(argv[i]) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::printf("the installer did not start (error %lu)\n", GetLastError());
    return 2;
  }
  installerProcess = process.dwProcessId;

  HWND selection = WaitForWindow(L"#32770", L"信息价自动导入工具");
  if (selection == nullptr) return Fail("selection dialog");
  Picture(selection, folder, "installer-1-selection");
  SendMessageW(GetDlgItem(selection, IDOK), BM_CLICK, 0, 0);

  // The caption names the package once its import has begun.
  HWND progress = WaitForWindow(L"Tfrmmain", L"正在导入");
  if (progress == nullptr) return Fail("progress window of an import");
  Picture(progress, folder, "installer-2-progress");

  HWND summary = WaitForWindow(L"#32770", L"提示");
  if (summary == nullptr) return Fail("summary box");
  Picture(summary, folder, "installer-3-summary");
  SendMessageW(GetDlgItem(summary, IDOK), BM_CLICK, 0, 0);

  HWND report = WaitForWindow(nullptr, L"temp", true);
  if (report != nullptr) {
    Picture(report, folder, "installer-4-report");
    PostMessageW(report, WM_CLOSE, 0, 0);
  } else {
    std::printf("the report was not opened in a window\n");
  }

  WaitForSingleObject(process.hProcess, kPatienceMilliseconds);
  DWORD status = 3;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  std::printf("installer exit status %lu\n", status);
  return static_cast<int>(status);
}
