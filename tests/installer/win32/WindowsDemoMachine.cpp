/*
 * Sets up and runs the Windows demo machine for the whole-run tests. The constructor writes
 * product keys and the three installations through the prefix's machine, makes the packages, and
 * then builds the installer by running xxjpack through RunProgram. RunProgram starts a child with
 * a wide command line, an environment whose TMP and TEMP point at the given folder, NUL as input
 * and one pipe for output and errors. It collects what the child writes until the child exits.
 * AddedFolders claims the folders on drive C: before any installation is written and removes them
 * again when the machine is destroyed.
 */
#include "installer/win32/WindowsDemoMachine.h"

#include <windows.h>

#include <cwctype>
#include <stdexcept>

#include "support/base/TextEncoding.h"
#include "testutil/ToolRun.h"
#include "xxjdemo/machine/Demo.h"

namespace xxj::testing {

namespace fs = std::filesystem;

namespace {

std::wstring Wide(const std::string& utf8) {
  // The UTF-16 code units are copied into a wstring one for one, since wchar_t is 16 bits on
  // Windows.
  const std::u16string units = Utf16FromUtf8(utf8);
  return std::wstring(units.begin(), units.end());
}

// The test's environment with TMP and TEMP naming tmp, as a block for
// CreateProcessW.
std::wstring EnvironmentWithTemp(const fs::path& tmp) {
  std::wstring block;
  wchar_t* own = GetEnvironmentStringsW();
  // The block is a run of NUL-terminated entries ended by an empty one, so the walk stops at the
  // first empty entry.
  for (const wchar_t* entry = own; *entry != L'\0'; entry += wcslen(entry) + 1) {
    // The search for '=' starts one past the entry's start because some Windows entries begin with
    // '=', such as those holding per-drive folders.
    std::wstring name(entry, std::wcschr(entry + 1, L'=') - entry);
    // Names are upper-cased because Windows matches environment names without regard to case, so
    // "Tmp" is dropped as well.
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(c));
    if (name == L"TMP" || name == L"TEMP") continue;
    block.append(entry).push_back(L'\0');
  }
  FreeEnvironmentStringsW(own);
  for (const wchar_t* name : {L"TMP=", L"TEMP="})
    block.append(name + tmp.wstring()).push_back(L'\0');
  // This second NUL closes the block after the last entry's own NUL.
  block.push_back(L'\0');
  return block;
}

// Folders of drive C: the demo machine writes below, which exist in every
// Windows before it.
const char* const kAddedFolders[] = {"C:\\Program Files (x86)\\Velmora",
                                     "C:\\ProgramData\\xxjinstall"};

}  // namespace

InstallerResult RunProgram(const fs::path& program, const std::vector<std::string>& arguments,
                           const fs::path& tmp) {
  std::string line = ShellQuote(Utf8Name(program));
  for (const std::string& argument : arguments) line += " " + ShellQuote(argument);
  std::wstring command = Wide(line);
  std::wstring environment = EnvironmentWithTemp(tmp);

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  // NUL is opened inheritable so the child reads an empty input.
  HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0) || input == INVALID_HANDLE_VALUE)
    throw std::runtime_error("cannot make the standard files of " + Utf8Name(program));
  // Only the write end goes to the child; the read end stays with this process.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  PROCESS_INFORMATION process{};
  // A program written a moment ago may still be held by whoever wrote or
  // scans it: its start is tried again for a second before it fails.
  BOOL started = FALSE;
  DWORD error = 0;
  // A start is tried up to 5 times, with 200 ms pauses before the second to fifth tries. Only a
  // sharing violation or denied access leads to a retry; success and any other error end the loop.
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    if (attempt > 0) Sleep(200);
    // The environment block is wide, hence CREATE_UNICODE_ENVIRONMENT; DETACHED_PROCESS gives the
    // child no console.
    started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                             CREATE_UNICODE_ENVIRONMENT | DETACHED_PROCESS, environment.data(),
                             nullptr, &startup, &process);
    error = started ? 0 : GetLastError();
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) break;
  }
  // The parent's copies of the child's standard handles are closed once the start has been tried.
  CloseHandle(writeEnd);
  CloseHandle(input);
  if (!started) {
    CloseHandle(readEnd);
    throw std::runtime_error("cannot start " + Utf8Name(program) + " (Windows error " +
                             std::to_string(error) + ")");
  }
  // Read until the program ends, not until the pipe closes: under Wine a
  // process the program started (the desktop's) may inherit its output and
  // keep the pipe open long after.
  std::string output;
  for (bool ended = false; !ended;) {
    // Each pass waits 20 ms and then drains what the pipe holds. The pass that sees the process
    // ended still drains, so output written just before the exit is kept.
    ended = WaitForSingleObject(process.hProcess, 20) == WAIT_OBJECT_0;
    DWORD available = 0;
    while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
      std::string chunk(available, '\0');
      DWORD got = 0;
      // ReadFile asks only for what PeekNamedPipe reported, so it does not block.
      if (!ReadFile(readEnd, chunk.data(), available, &got, nullptr)) break;
      output.append(chunk.data(), got);
    }
  }
  CloseHandle(readEnd);
  DWORD exitCode = 0;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return {static_cast<int>(exitCode), output, {}};
}

WindowsDemoMachine::AddedFolders::AddedFolders() {
  for (const char* folder : kAddedFolders) {
    // A folder that is already there makes the constructor throw before it is recorded, so the
    // destructor never removes what this object did not add.
    if (fs::exists(folder))
      throw std::runtime_error(std::string(folder) + " is there already: a test left it behind");
    folders_.emplace_back(folder);
  }
}

WindowsDemoMachine::AddedFolders::~AddedFolders() {
  std::error_code error;
  // The error_code overload keeps the destructor from throwing; a folder that cannot be removed is
  // left.
  for (const fs::path& folder : folders_) fs::remove_all(folder, error);
}

WindowsDemoMachine::WindowsDemoMachine(int materials)
    : tmp_(folder_.Path() / "tmp"), installer_(folder_.Path() / Utf8Path("信息价导入.exe")) {
  using namespace xxjdemo;
  // addedFolders_ is declared last, so it is built before this body runs. If the body throws, it
  // is destroyed first and takes the C: folders with it.
  prefix_.WriteSystemReg(ProductKeys());
  Machine& machine = prefix_.GetMachine();
  MakeLegacyInstallation(machine, materials);
  MakeQuotaInstallation(machine, materials);
  MakePluginInstallation(machine, ToolPath("xxjinstall").parent_path() / "libxxjdemoplugin.dll");
  // The packages vector is read by position: monthly, single-price, then INI text.
  packages_ =
      MakePackages(machine, machine.FromUnixPath(Utf8Name(folder_.Path() / "packages")), materials);
  fs::create_directories(tmp_);

  const InstallerResult made =
      RunProgram(ToolPath("xxjpack"),
                 {"installer", Utf8Name(installer_), "--stub", Utf8Name(ToolPath("xxjinstall")),
                  "--ini", Utf8Name(Native(IniText())), Utf8Name(Native(MonthlyPackage())),
                  Utf8Name(Native(SinglePricePackage()))},
                 tmp_);
  if (made.exitCode != 0) throw std::runtime_error("xxjpack installer failed: " + made.output);
}

std::vector<std::string> WindowsDemoMachine::DekLibraries() const {
  const std::string folder = GbkFromUtf8(xxjdemo::k2016Libraries);
  // Tests take element 0 as the first library, so this order matters.
  return {folder + Gbk("深圳市建筑工程消耗量定额(2016).Dek"),
          folder + Gbk("深圳市安装工程消耗量定额(2016).Dek")};
}

std::string WindowsDemoMachine::LegacyDatabase() const {
  return GbkFromUtf8(std::string(xxjdemo::k2006Folder) +
                     "定额库\\深圳市建筑工程消耗量定额2003.mdb");
}

std::string WindowsDemoMachine::BillDatabase() const {
  return GbkFromUtf8(std::string(xxjdemo::k2006Folder) + "清单库\\深圳市工程量清单计价2003.mdb");
}

std::string WindowsDemoMachine::PluginLog() const {
  return GbkFromUtf8(std::string(xxjdemo::k2013Folder) + "FunPlugins\\ImportXXJ.log");
}

fs::path WindowsDemoMachine::Native(const std::string& machinePath) {
  // A machine path becomes a Unix path through the prefix's machine, then a filesystem path from
  // its UTF-8.
  return Utf8Path(prefix_.GetMachine().ToUnixPath(machinePath));
}

InstallerResult WindowsDemoMachine::Run(const std::vector<std::string>& args) const {
  return RunProgram(installer_, args, tmp_);
}

}  // namespace xxj::testing
