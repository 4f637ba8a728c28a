#include "platform/win32/Win32Machine.h"

#include "platform/win32/WindowsApi.h"
// After the Windows API header, which they need.
#include <objbase.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

#include "platform/OsReasons.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32Registry.h"

namespace xxj {
namespace {

std::string ReadOnlyDenied() {
  return OsReasonText(OsFailure::ReadOnlyFile);
}

bool Fail(std::string* error, const std::string& reason) {
  if (error != nullptr) *error = reason;
  return false;
}

bool Fail(std::string* error, DWORD code) {
  return Fail(error, WindowsErrorText(code));
}

bool IsReadOnlyFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
         !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Whether an existing file may be replaced by a rename: not read-only, and
// not held open by a handle that does not let it be deleted. Windows refuses
// both; asking first gives the same answer where the file system would let
// a privileged user through (Wine run as root).
bool MayReplace(const std::wstring& path) {
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return true;
  if (IsReadOnlyFile(path)) return false;
  HANDLE probe =
      CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return false;
  CloseHandle(probe);
  return true;
}

// Closes a kernel handle when it goes.
class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  ~OwnedHandle() {
    if (Valid()) CloseHandle(handle_);
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  bool Valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return handle_; }

 private:
  HANDLE handle_;
};

// A file as Windows identifies it, whatever path reached it.
struct FileIdentity {
  DWORD volume = 0;
  DWORD indexHigh = 0;
  DWORD indexLow = 0;
  bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> IdentityOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

// The files this machine has open, so that a file held only by this process
// does not count as held by another.
class OpenFiles {
 public:
  void Add(const FileIdentity& file) {
    std::lock_guard<std::mutex> lock(mutex_);
    files_.push_back(file);
  }
  void Remove(const FileIdentity& file) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = std::find(files_.begin(), files_.end(), file);
    if (it != files_.end()) files_.erase(it);
  }
  bool Holds(const FileIdentity& file) {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::find(files_.begin(), files_.end(), file) != files_.end();
  }

 private:
  std::mutex mutex_;
  std::vector<FileIdentity> files_;
};

class Win32FileHandle : public FileHandle {
 public:
  Win32FileHandle(HANDLE handle, std::shared_ptr<OpenFiles> openFiles)
      : handle_(handle), identity_(IdentityOf(handle)), openFiles_(std::move(openFiles)) {
    if (identity_) openFiles_->Add(*identity_);
  }
  ~Win32FileHandle() override {
    CloseHandle(handle_);
    if (identity_) openFiles_->Remove(*identity_);
  }
  Win32FileHandle(const Win32FileHandle&) = delete;
  Win32FileHandle& operator=(const Win32FileHandle&) = delete;

  int64_t Read(void* buffer, int64_t count) override {
    if (count < 0) return -1;
    int64_t done = 0;
    while (done < count) {
      const DWORD chunk = static_cast<DWORD>(std::min<int64_t>(count - done, 1 << 30));
      DWORD n = 0;
      if (!ReadFile(handle_, static_cast<char*>(buffer) + done, chunk, &n, nullptr)) {
        lastError_ = GetLastError();
        return done > 0 ? done : -1;
      }
      if (n == 0) break;
      done += n;
    }
    return done;
  }

  int64_t Write(const void* buffer, int64_t count) override {
    if (count < 0) return -1;
    int64_t done = 0;
    while (done < count) {
      const DWORD chunk = static_cast<DWORD>(std::min<int64_t>(count - done, 1 << 30));
      DWORD n = 0;
      if (!WriteFile(handle_, static_cast<const char*>(buffer) + done, chunk, &n, nullptr)) {
        lastError_ = GetLastError();
        return done > 0 ? done : -1;
      }
      if (n == 0) {
        lastError_ = ERROR_DISK_FULL;
        return done > 0 ? done : -1;
      }
      done += n;
    }
    return done;
  }

  int64_t Seek(int64_t offset, SeekOrigin origin) override {
    const DWORD method = origin == SeekOrigin::Begin     ? FILE_BEGIN
                         : origin == SeekOrigin::Current ? FILE_CURRENT
                                                         : FILE_END;
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER position;
    if (!SetFilePointerEx(handle_, distance, &position, method)) return -1;
    return position.QuadPart;
  }

  int64_t Size() override {
    LARGE_INTEGER size;
    return GetFileSizeEx(handle_, &size) ? size.QuadPart : -1;
  }

  bool SetEndOfFile() override { return Succeeded(::SetEndOfFile(handle_) != 0); }

  bool Flush() override { return Succeeded(FlushFileBuffers(handle_) != 0); }

  std::string LastError() const override {
    return lastError_ != 0 ? WindowsErrorText(lastError_) : std::string();
  }

 private:
  bool Succeeded(bool ok) {
    if (!ok) lastError_ = GetLastError();
    return ok;
  }

  DWORD lastError_ = 0;
  HANDLE handle_;
  std::optional<FileIdentity> identity_;
  std::shared_ptr<OpenFiles> openFiles_;
};

// One installer run at a time on a Windows: a named mutex that Windows
// hands to the next claimant as abandoned when a killed run's process ends.
class MutexRunLock : public RunLock {
 public:
  explicit MutexRunLock(HANDLE mutex) : mutex_(mutex) {}
  ~MutexRunLock() override {
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
  }
  MutexRunLock(const MutexRunLock&) = delete;
  MutexRunLock& operator=(const MutexRunLock&) = delete;

 private:
  HANDLE mutex_;
};

RunClaim ClaimRunMutex() {
  RunClaim claim;
  HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Global\\XxjInstallerRun");
  if (mutex == nullptr) {
    claim.error = WindowsErrorText(GetLastError());
    return claim;
  }
  const DWORD wait = WaitForSingleObject(mutex, 0);
  if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
    claim.lock = std::make_unique<MutexRunLock>(mutex);
    return claim;
  }
  CloseHandle(mutex);
  claim.heldByAnotherRun = wait == WAIT_TIMEOUT;
  if (!claim.heldByAnotherRun) claim.error = WindowsErrorText(GetLastError());
  return claim;
}

class Win32Library : public DynamicLibrary {
 public:
  explicit Win32Library(HMODULE module) : module_(module) {}
  ~Win32Library() override { FreeLibrary(module_); }
  Win32Library(const Win32Library&) = delete;
  Win32Library& operator=(const Win32Library&) = delete;
  void* Symbol(const std::string& name) override {
    return reinterpret_cast<void*>(GetProcAddress(module_, name.c_str()));
  }

 private:
  HMODULE module_;
};

DWORD ShareFlags(uint32_t share) {
  DWORD flags = 0;
  if (share & kShareRead) flags |= FILE_SHARE_READ;
  if (share & kShareWrite) flags |= FILE_SHARE_WRITE;
  return flags;
}

DWORD CreationFlags(FileDisposition disposition) {
  switch (disposition) {
    case FileDisposition::OpenExisting:
      return OPEN_EXISTING;
    case FileDisposition::CreateAlways:
      return CREATE_ALWAYS;
    case FileDisposition::OpenAlways:
      return OPEN_ALWAYS;
    case FileDisposition::CreateNew:
      return CREATE_NEW;
  }
  return OPEN_EXISTING;
}

// The text a buffer-filling call of the API returns, grown until it fits.
template <typename Call>
std::wstring FilledText(Call call) {
  std::wstring text(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = call(text.data(), static_cast<DWORD>(text.size()));
    if (n == 0) return {};
    if (n < text.size()) {
      text.resize(n);
      return text;
    }
    text.resize(std::max<size_t>(n + 1, text.size() * 2));
  }
}

std::string WithBackslash(std::string path) {
  if (path.empty() || path.back() != '\\') path += '\\';
  return path;
}

std::string RandomLetters(size_t count) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device source;
  std::string letters;
  for (size_t i = 0; i < count; ++i) letters += kLetters[source() % (sizeof kLetters - 1)];
  return letters;
}

class Win32Machine : public Machine {
 public:
  Win32Machine() : openFiles_(std::make_shared<OpenFiles>()) {}

  // --- Files and folders ---

  std::unique_ptr<FileHandle> OpenFile(const std::string& path, FileAccess access, uint32_t share,
                                       FileDisposition disposition, std::string* error) override {
    const DWORD desired = access == FileAccess::Read    ? GENERIC_READ
                          : access == FileAccess::Write ? GENERIC_WRITE
                                                        : GENERIC_READ | GENERIC_WRITE;
    const std::wstring wide = Wide(path);
    // Windows refuses to write a read-only file; Wine run as root would not.
    if ((access != FileAccess::Read || disposition == FileDisposition::CreateAlways) &&
        IsReadOnlyFile(wide)) {
      return Fail(error, ReadOnlyDenied()), nullptr;
    }
    HANDLE handle = CreateFileW(wide.c_str(), desired, ShareFlags(share), nullptr,
                                CreationFlags(disposition), FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return Fail(error, GetLastError()), nullptr;
    return std::make_unique<Win32FileHandle>(handle, openFiles_);
  }

  uint32_t GetFileAttributes(const std::string& path) override {
    return GetFileAttributesW(Wide(path).c_str());
  }

  bool SetFileAttributes(const std::string& path, uint32_t attributes) override {
    return SetFileAttributesW(Wide(path).c_str(), attributes) != 0;
  }

  bool FileExists(const std::string& path) override {
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  bool DirectoryExists(const std::string& path) override {
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  bool CopyFile(const std::string& source, const std::string& target, bool failIfExists,
                std::string* error) override {
    return Copy(source, target, failIfExists, true, error);
  }

  bool CopyFileUnflushed(const std::string& source, const std::string& target, bool failIfExists,
                         std::string* error) override {
    return Copy(source, target, failIfExists, false, error);
  }

  bool MoveFile(const std::string& source, const std::string& target, bool replace) override {
    const std::wstring to = Wide(target);
    if (replace && !MayReplace(to)) return false;
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    return MoveFileExW(Wide(source).c_str(), to.c_str(), flags) != 0;
  }

  bool HardLink(const std::string& existing, const std::string& link) override {
    return CreateHardLinkW(Wide(link).c_str(), Wide(existing).c_str(), nullptr) != 0;
  }

  bool DeleteFile(const std::string& path) override {
    const std::wstring wide = Wide(path);
    return !IsReadOnlyFile(wide) && DeleteFileW(wide.c_str()) != 0;
  }

  bool CreateDirectory(const std::string& path) override {
    return CreateDirectoryW(Wide(path).c_str(), nullptr) != 0;
  }

  bool RemoveDirectory(const std::string& path) override {
    return RemoveDirectoryW(Wide(path).c_str()) != 0;
  }

  bool ForceDirectories(const std::string& path) override {
    const std::string full = FullPath(path);
    if (full.empty()) return false;
    // Past the root: "X:\" or "\\server\share\".
    size_t cut =
        full.rfind(':', 2) != std::string::npos ? 3 : full.find('\\', full.find('\\', 2) + 1);
    if (cut == std::string::npos) return DirectoryExists(full);
    for (;;) {
      cut = full.find('\\', cut);
      const std::string folder = full.substr(0, cut);
      if (!DirectoryExists(folder) && !CreateDirectoryW(Wide(folder).c_str(), nullptr) &&
          GetLastError() != ERROR_ALREADY_EXISTS) {
        return false;
      }
      if (cut == std::string::npos || cut + 1 >= full.size()) return DirectoryExists(full);
      ++cut;
    }
  }

  // Renames here are made with MOVEFILE_WRITE_THROUGH, which returns only once
  // the folder's new entry is on disk; a folder has nothing more to flush.
  bool FlushDirectory(const std::string& path) override { return DirectoryExists(path); }

  int64_t FreeDiskSpace(const std::string& path) override {
    // The folder of a file: the volume is asked by a folder's name.
    std::string folder = path;
    if (!DirectoryExists(folder)) {
      const size_t cut = folder.find_last_of('\\');
      if (cut == std::string::npos) return -1;
      folder.resize(cut + 1);
    }
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExW(Wide(folder).c_str(), &available, nullptr, nullptr)) return -1;
    return static_cast<int64_t>(available.QuadPart);
  }

  std::vector<FindData> FindFiles(const std::string& pattern) override {
    std::vector<FindData> found;
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileExW(Wide(pattern).c_str(), FindExInfoBasic, &data,
                                     FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return found;
    do {
      FindData entry;
      entry.name = GbkFromWide(data.cFileName);
      entry.attributes = data.dwFileAttributes;
      entry.size = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                       ? 0
                       : (int64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
      found.push_back(std::move(entry));
    } while (FindNextFileW(search, &data));
    FindClose(search);
    return found;
  }

  std::string TempPath() override {
    return WithBackslash(GbkFromWide(
        FilledText([](wchar_t* buffer, DWORD size) { return GetTempPathW(size, buffer); })));
  }

  std::string ExecutablePath() override {
    return GbkFromWide(FilledText([](wchar_t* buffer, DWORD size) {
      const DWORD n = GetModuleFileNameW(nullptr, buffer, size);
      // A cut name fills the buffer exactly: ask for more room.
      return n == size ? size + 1 : n;
    }));
  }

  std::string FullPath(const std::string& path) override {
    const std::wstring wide = Wide(path);
    return GbkFromWide(FilledText([&wide](wchar_t* buffer, DWORD size) {
      return GetFullPathNameW(wide.c_str(), size, buffer, nullptr);
    }));
  }

  std::string CurrentDirectory() override {
    return WithBackslash(GbkFromWide(FilledText(
        [](wchar_t* buffer, DWORD size) { return GetCurrentDirectoryW(size, buffer); })));
  }

  bool SetCurrentDirectory(const std::string& path) override {
    return SetCurrentDirectoryW(Wide(path).c_str()) != 0;
  }

  // On Windows the OS's own path is the Windows path; libraries that take a
  // path as UTF-8 bytes (SQLite) get it in that form.
  std::string ToUnixPath(const std::string& windowsPath) override {
    return Utf8FromGbk(FullPath(windowsPath));
  }

  std::string FromUnixPath(const std::string& unixPath) override {
    return FullPath(GbkFromUtf8(unixPath));
  }

  // Windows has no other system's paths to show: every file by its full path.
  std::string ShownPath(const std::string& path) override { return FullPath(path); }

  // --- Registry ---

  std::unique_ptr<RegistryKey> OpenRegistryKey(RegistryHive hive, const std::string& keyPath,
                                               RegistryView view) override {
    return OpenWindowsRegistryKey(hive, keyPath, view);
  }

  // --- Processes ---

  std::vector<std::string> RunningProcessNames() override {
    std::vector<std::string> names;
    const OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.Valid()) return names;
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more;
         more = Process32NextW(snapshot.Get(), &entry)) {
      names.push_back(GbkFromWide(entry.szExeFile));
    }
    return names;
  }

  // Windows keeps no list of a file's openers that a program may read, but an
  // open that shares nothing fails with a sharing violation exactly while
  // some process has the file open for reading or writing. A file this
  // machine holds itself is not asked about: the answer could not tell the
  // other holders from this one.
  bool FileOpenInOtherProcess(const std::string& path) override {
    const std::wstring wide = Wide(path);
    const OwnedHandle look(
        CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!look.Valid()) return false;
    const std::optional<FileIdentity> identity = IdentityOf(look.Get());
    if (identity && openFiles_->Holds(*identity)) return false;
    const OwnedHandle probe(CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    return !probe.Valid() && GetLastError() == ERROR_SHARING_VIOLATION;
  }

  uint32_t ProcessId() override { return GetCurrentProcessId(); }

  bool ProcessRunning(uint32_t processId) override {
    if (processId == 0) return false;
    const OwnedHandle process(OpenProcess(SYNCHRONIZE, FALSE, processId));
    // A process we may not look into still runs.
    if (!process.Valid()) return GetLastError() == ERROR_ACCESS_DENIED;
    return WaitForSingleObject(process.Get(), 0) == WAIT_TIMEOUT;
  }

  // --- The machine as a whole ---

  // Windows itself always has a registry and a drive for installations.
  std::string UnusableReason() override { return {}; }

  RunClaim ClaimInstallerRun() override { return ClaimRunMutex(); }

  // --- Libraries, shell, trace, time, identity ---

  std::unique_ptr<DynamicLibrary> LoadLibrary(const std::string& path,
                                              std::string* error) override {
    // No error boxes of the loader's own: a library that does not load is
    // traced with its reason and the run goes on.
    const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryW(Wide(path).c_str());
    const DWORD failure = GetLastError();
    SetErrorMode(previousMode);
    // Named as the Linux loader names it: "Module not found." alone would not
    // say whether the plug-in or a library it needs is missing.
    if (module == nullptr) return Fail(error, path + ": " + WindowsErrorText(failure)), nullptr;
    return std::make_unique<Win32Library>(module);
  }

  bool ShellOpen(const std::string& path) override {
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", Wide(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
  }

  bool SendTrace(const std::u16string& text) override {
    const HWND viewer = FindWindowW(L"TTraceForm", nullptr);
    if (viewer == nullptr) return false;
    COPYDATASTRUCT data;
    data.dwData = 0;
    data.cbData = static_cast<DWORD>(text.size() * sizeof(char16_t));
    data.lpData = const_cast<char16_t*>(text.data());
    // A viewer that hangs must not hang the import: it loses the line.
    DWORD_PTR answer = 0;
    return SendMessageTimeoutW(viewer, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                               SMTO_BLOCK | SMTO_ABORTIFHUNG, kTraceTimeoutMs, &answer) != 0;
  }

  bool TraceViewerPresent() override { return FindWindowW(L"TTraceForm", nullptr) != nullptr; }

  uint32_t TickCount() override { return GetTickCount(); }

  CalendarDay Today() override {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay};
  }

  std::array<uint8_t, 16> NewGuid() override {
    GUID guid;
    std::array<uint8_t, 16> bytes{};
    if (CoCreateGuid(&guid) == S_OK) std::memcpy(bytes.data(), &guid, bytes.size());
    return bytes;
  }

 private:
  // CopyFile, with or without waiting for the copy to reach the disk.
  bool Copy(const std::string& source, const std::string& target, bool failIfExists, bool flush,
            std::string* error) {
    const std::wstring to = Wide(target);
    if (failIfExists && GetFileAttributesW(to.c_str()) != INVALID_FILE_ATTRIBUTES)
      return Fail(error, ERROR_FILE_EXISTS);
    if (!MayReplace(to))
      return Fail(
          error, IsReadOnlyFile(to) ? ReadOnlyDenied() : WindowsErrorText(ERROR_SHARING_VIOLATION));
    // The copy goes to a file beside the target and replaces it by a rename,
    // so a failed copy never leaves a half-written target behind.
    const std::wstring temp = Wide(target + std::string(kCopyInProgressTag) +
                                   std::to_string(GetCurrentProcessId()) + "-" + RandomLetters(6));
    if (!CopyFileW(Wide(source).c_str(), temp.c_str(), TRUE)) {
      const DWORD cause = GetLastError();
      // A copy cut short by a full disk leaves its part behind.
      SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(temp.c_str());
      return Fail(error, cause);
    }
    bool ok = !flush || FlushTo(temp);
    DWORD cause = ok ? 0 : GetLastError();
    const DWORD replace = failIfExists ? 0 : MOVEFILE_REPLACE_EXISTING;
    if (ok && !MoveFileExW(temp.c_str(), to.c_str(), replace | MOVEFILE_WRITE_THROUGH)) {
      ok = false;
      cause = GetLastError();
    }
    if (!ok) {
      SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(temp.c_str());
      return Fail(error, cause);
    }
    return true;
  }

  static constexpr UINT kTraceTimeoutMs = 5000;
  std::shared_ptr<OpenFiles> openFiles_;

  static bool FlushTo(const std::wstring& path) {
    const OwnedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    // A read-only copy cannot be opened for writing; CopyFileW wrote it whole.
    return !file.Valid() ? GetLastError() == ERROR_ACCESS_DENIED : FlushFileBuffers(file.Get());
  }
};

}  // namespace

std::unique_ptr<Machine> NewWin32Machine() {
  return std::make_unique<Win32Machine>();
}

std::unique_ptr<Machine> NewDefaultMachine() {
  return NewWin32Machine();
}

}  // namespace xxj
