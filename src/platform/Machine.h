#pragma once
// The Windows machine the system runs on. Everything the system asks of the
// operating system goes through this interface; above platform/ nothing
// includes an OS header. The production machine is a Wine prefix seen from
// Linux; tests point the same implementation at a prefix folder they build.
//
// Every path and text here is GBK system text; Windows paths ("C:\A\b.txt")
// are mapped to the prefix by the implementation.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/base/Stream.h"

namespace xxj {

// File attributes as the platform reports them.
enum FileAttribute : uint32_t {
  kFileAttributeReadOnly = 0x01,
  kFileAttributeHidden = 0x02,
  kFileAttributeSystem = 0x04,
  kFileAttributeDirectory = 0x10,
  kFileAttributeArchive = 0x20,
  kFileAttributeNormal = 0x80,
  // A symbolic link: what it names lies elsewhere, so tree walks that remove
  // things must not follow it.
  kFileAttributeReparsePoint = 0x400,
};
constexpr uint32_t kInvalidFileAttributes = 0xFFFFFFFF;

// CopyFile writes into a file beside its target named target + this tag +
// the copying process id + "-" + six letters or digits, and renames it into
// place; a run killed while copying leaves that file behind.
constexpr std::string_view kCopyInProgressTag = ".xxjcopy-";

enum class FileAccess { Read, Write, ReadWrite };
// Sharing granted to other openers of the same file; enforced among the
// handles this machine has open.
enum FileShare : uint32_t { kShareNone = 0, kShareRead = 1, kShareWrite = 2, kShareReadWrite = 3 };
enum class FileDisposition {
  OpenExisting,  // fail when missing
  CreateAlways,  // create or truncate
  OpenAlways,    // open, creating when missing
  CreateNew,     // fail when present
};

// An open OS file.
class FileHandle {
 public:
  virtual ~FileHandle() = default;
  // Bytes read or written; -1 on failure.
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // The new position, or -1 on failure.
  virtual int64_t Seek(int64_t offset, SeekOrigin origin) = 0;
  virtual int64_t Size() = 0;
  // Truncates or extends the file at the current position.
  virtual bool SetEndOfFile() = 0;
  // Makes what was written durable on disk.
  virtual bool Flush() = 0;
  // Why the last Read, Write, SetEndOfFile or Flush that failed did, as a
  // message gives it (GBK, "磁盘空间不足" for a full disk); empty when
  // nothing failed or the reason is unknown.
  virtual std::string LastError() const = 0;
};

// Passes every call to a target file; a file that fails or counts some calls
// derives from it and overrides only those.
class FileHandleWrapper : public FileHandle {
 public:
  explicit FileHandleWrapper(std::unique_ptr<FileHandle> target) : target_(std::move(target)) {}
  int64_t Read(void* buffer, int64_t count) override { return target_->Read(buffer, count); }
  int64_t Write(const void* buffer, int64_t count) override {
    return target_->Write(buffer, count);
  }
  int64_t Seek(int64_t offset, SeekOrigin origin) override { return target_->Seek(offset, origin); }
  int64_t Size() override { return target_->Size(); }
  bool SetEndOfFile() override { return target_->SetEndOfFile(); }
  bool Flush() override { return target_->Flush(); }
  std::string LastError() const override { return target_->LastError(); }

 private:
  std::unique_ptr<FileHandle> target_;
};

// One entry of a folder search.
struct FindData {
  std::string name;  // name only, no folder
  uint32_t attributes = 0;
  int64_t size = 0;
};

// A day of the calendar: year, month 1 to 12, day 1 to 31.
struct CalendarDay {
  int year = 0;
  int month = 0;
  int day = 0;
};

enum class RegistryHive { LocalMachine, CurrentUser };
// Which view of "Software" a lookup sees: the host application is a 32-bit
// program, so its keys live in the 32-bit view of a 64-bit machine.
enum class RegistryView { Native, Bits32 };

// An open registry key (read only).
class RegistryKey {
 public:
  virtual ~RegistryKey() = default;
  // The text of a value; empty when the value is missing or not text.
  virtual std::string ReadString(const std::string& valueName) const = 0;
  virtual bool HasValue(const std::string& valueName) const = 0;
  virtual std::vector<std::string> ValueNames() const = 0;
  virtual std::vector<std::string> SubKeyNames() const = 0;
};

// A loaded dynamic library (a plug-in).
class DynamicLibrary {
 public:
  virtual ~DynamicLibrary() = default;
  // The address of an exported symbol, or nullptr.
  virtual void* Symbol(const std::string& name) = 0;
};

// A claim on the machine for one installer run. Released when destroyed, and
// by the OS when the process ends, however it ends, so a killed run never
// blocks the next one.
class RunLock {
 public:
  virtual ~RunLock() = default;
};

// The answer to a claim: the lock, or why there is none.
struct RunClaim {
  std::unique_ptr<RunLock> lock;
  bool heldByAnotherRun = false;  // another process holds the claim
  std::string error;              // GBK; why the claim could not be made otherwise
};

// Every method is pure, so a MachineWrapper that misses a new one does not
// compile instead of quietly answering for the machine it wraps.
class Machine {
 public:
  virtual ~Machine() = default;

  // --- Files and folders ---
  // nullptr on failure; *error (when given) then holds the OS's reason.
  virtual std::unique_ptr<FileHandle> OpenFile(const std::string& path, FileAccess access,
                                               uint32_t share, FileDisposition disposition,
                                               std::string* error = nullptr) = 0;
  // kInvalidFileAttributes when the path does not exist.
  virtual uint32_t GetFileAttributes(const std::string& path) = 0;
  virtual bool SetFileAttributes(const std::string& path, uint32_t attributes) = 0;
  virtual bool FileExists(const std::string& path) = 0;  // a file, not a folder
  virtual bool DirectoryExists(const std::string& path) = 0;
  // Through a file named with kCopyInProgressTag, so a failed copy leaves no
  // half-written target. On failure *error (when given) holds the OS's
  // reason, as OpenFile gives it.
  virtual bool CopyFile(const std::string& source, const std::string& target, bool failIfExists,
                        std::string* error = nullptr) = 0;
  // Copies as CopyFile does but leaves the copy in the system's cache instead
  // of waiting for it to reach the disk: for a copy the program only works
  // on, which is thrown away or flushed once its own content is written.
  virtual bool CopyFileUnflushed(const std::string& source, const std::string& target,
                                 bool failIfExists, std::string* error = nullptr) = 0;
  // Renames, replacing the target when replace is true; atomic on one volume.
  virtual bool MoveFile(const std::string& source, const std::string& target, bool replace) = 0;
  // Gives the existing file a second name, link, on the same volume: both
  // names hold the same bytes without a copy. Fails when link exists or the
  // volume has no such links.
  virtual bool HardLink(const std::string& existing, const std::string& link) = 0;
  virtual bool DeleteFile(const std::string& path) = 0;
  virtual bool CreateDirectory(const std::string& path) = 0;
  virtual bool RemoveDirectory(const std::string& path) = 0;
  // Creates the folder and every missing parent.
  virtual bool ForceDirectories(const std::string& path) = 0;
  // Makes a folder's entries (a rename into it) durable on disk.
  virtual bool FlushDirectory(const std::string& path) = 0;
  // Bytes this user may still write on the volume that holds path (a file or
  // a folder); -1 when the system cannot tell.
  virtual int64_t FreeDiskSpace(const std::string& path) = 0;
  // Entries matching a pattern such as "C:\dir\*.Dek" or "C:\dir\*.*", with
  // "." and ".." for a folder, in the file system's order. Wildcards match
  // without regard to case.
  virtual std::vector<FindData> FindFiles(const std::string& pattern) = 0;
  // The temporary folder, ending with "\".
  virtual std::string TempPath() = 0;
  // The running executable as a Windows path.
  virtual std::string ExecutablePath() = 0;
  // A relative path expanded against the current folder.
  virtual std::string FullPath(const std::string& path) = 0;
  // The folder relative paths start from, ending with "\"; SetCurrentDirectory
  // fails (false) when the folder does not exist.
  virtual std::string CurrentDirectory() = 0;
  virtual bool SetCurrentDirectory(const std::string& path) = 0;
  // The Unix path (UTF-8) a Windows path maps to, and back (Z:\... for a
  // path outside every drive).
  virtual std::string ToUnixPath(const std::string& windowsPath) = 0;
  virtual std::string FromUnixPath(const std::string& unixPath) = 0;
  // How a message names a file (GBK): a file of the system the machine
  // stands on, outside the drives of its installations, by that system's
  // own path ("/home/u/xxjinstall", not "Z:\home\u\xxjinstall"); any
  // other by its full Windows path.
  virtual std::string ShownPath(const std::string& path) = 0;

  // --- Registry (read only) ---
  // nullptr when the key does not exist. keyPath may start with "\".
  virtual std::unique_ptr<RegistryKey> OpenRegistryKey(RegistryHive hive,
                                                       const std::string& keyPath,
                                                       RegistryView view) = 0;

  // --- Processes ---
  // Executable names of the running processes, as a process snapshot lists them.
  virtual std::vector<std::string> RunningProcessNames() = 0;
  // Whether another process has the file open: the host application holds
  // the libraries it shows that way, in its own process. Only processes the
  // system lets this user look into are seen.
  virtual bool FileOpenInOtherProcess(const std::string& path) = 0;
  virtual uint32_t ProcessId() = 0;
  // Whether a process of that id runs; one that ended counts as gone even
  // before its parent has collected it.
  virtual bool ProcessRunning(uint32_t processId) = 0;

  // --- The machine as a whole ---
  // Why this machine cannot hold installations of the host application (a
  // Wine prefix that does not exist or has no registry), naming where it was
  // looked for; empty when it can.
  virtual std::string UnusableReason() = 0;
  // Claims the machine for one installer run, so that two installers never
  // write the same libraries at once.
  virtual RunClaim ClaimInstallerRun() = 0;

  // --- Libraries, shell, trace, time, identity ---
  // nullptr on failure; *error then holds the loader's reason.
  virtual std::unique_ptr<DynamicLibrary> LoadLibrary(const std::string& path,
                                                      std::string* error = nullptr) = 0;
  virtual bool ShellOpen(const std::string& path) = 0;
  // Sends a trace line (UTF-16) to the trace viewer; false when none listens.
  virtual bool SendTrace(const std::u16string& text) = 0;
  virtual bool TraceViewerPresent() = 0;
  virtual uint32_t TickCount() = 0;
  // Today's date by the machine's clock in its time zone: the date packages
  // stamp on what they store.
  virtual CalendarDay Today() = 0;
  // A random (version 4) GUID in its in-memory layout: Data1, Data2 and Data3
  // little-endian, then the eight bytes of Data4.
  virtual std::array<uint8_t, 16> NewGuid() = 0;
};

// How a message names a file (GBK): as the system gave it, unless it lies
// outside every drive of the machine (on Linux the installer's own files,
// its report and its temporary folder), then by the path the user knows it
// by (ShownPath).
std::string NameInMessages(Machine& machine, const std::string& path);

// The reason a machine gives for a write that found the disk full (GBK):
// the one failure the user can mend by freeing room, so it is named alike
// on every machine.
std::string DiskFullReason();

// Passes every call to a target machine; a machine that changes a few
// answers (refusing writes, counting steps) derives from it and overrides
// only those.
class MachineWrapper : public Machine {
 public:
  explicit MachineWrapper(Machine& target) : target_(target) {}

  Machine& Target() const { return target_; }

  std::unique_ptr<FileHandle> OpenFile(const std::string& path, FileAccess access, uint32_t share,
                                       FileDisposition disposition,
                                       std::string* error = nullptr) override {
    return target_.OpenFile(path, access, share, disposition, error);
  }
  uint32_t GetFileAttributes(const std::string& path) override {
    return target_.GetFileAttributes(path);
  }
  bool SetFileAttributes(const std::string& path, uint32_t attributes) override {
    return target_.SetFileAttributes(path, attributes);
  }
  bool FileExists(const std::string& path) override { return target_.FileExists(path); }
  bool DirectoryExists(const std::string& path) override { return target_.DirectoryExists(path); }
  bool CopyFile(const std::string& source, const std::string& target, bool failIfExists,
                std::string* error = nullptr) override {
    return target_.CopyFile(source, target, failIfExists, error);
  }
  bool CopyFileUnflushed(const std::string& source, const std::string& target, bool failIfExists,
                         std::string* error = nullptr) override {
    return target_.CopyFileUnflushed(source, target, failIfExists, error);
  }
  bool MoveFile(const std::string& source, const std::string& target, bool replace) override {
    return target_.MoveFile(source, target, replace);
  }
  bool HardLink(const std::string& existing, const std::string& link) override {
    return target_.HardLink(existing, link);
  }
  bool DeleteFile(const std::string& path) override { return target_.DeleteFile(path); }
  bool CreateDirectory(const std::string& path) override { return target_.CreateDirectory(path); }
  bool RemoveDirectory(const std::string& path) override { return target_.RemoveDirectory(path); }
  bool ForceDirectories(const std::string& path) override { return target_.ForceDirectories(path); }
  bool FlushDirectory(const std::string& path) override { return target_.FlushDirectory(path); }
  int64_t FreeDiskSpace(const std::string& path) override { return target_.FreeDiskSpace(path); }
  std::vector<FindData> FindFiles(const std::string& pattern) override {
    return target_.FindFiles(pattern);
  }
  std::string TempPath() override { return target_.TempPath(); }
  std::string ExecutablePath() override { return target_.ExecutablePath(); }
  std::string FullPath(const std::string& path) override { return target_.FullPath(path); }
  std::string CurrentDirectory() override { return target_.CurrentDirectory(); }
  bool SetCurrentDirectory(const std::string& path) override {
    return target_.SetCurrentDirectory(path);
  }
  std::string ToUnixPath(const std::string& windowsPath) override {
    return target_.ToUnixPath(windowsPath);
  }
  std::string FromUnixPath(const std::string& unixPath) override {
    return target_.FromUnixPath(unixPath);
  }
  std::string ShownPath(const std::string& path) override { return target_.ShownPath(path); }
  std::unique_ptr<RegistryKey> OpenRegistryKey(RegistryHive hive, const std::string& keyPath,
                                               RegistryView view) override {
    return target_.OpenRegistryKey(hive, keyPath, view);
  }
  std::vector<std::string> RunningProcessNames() override { return target_.RunningProcessNames(); }
  bool FileOpenInOtherProcess(const std::string& path) override {
    return target_.FileOpenInOtherProcess(path);
  }
  uint32_t ProcessId() override { return target_.ProcessId(); }
  bool ProcessRunning(uint32_t processId) override { return target_.ProcessRunning(processId); }
  std::string UnusableReason() override { return target_.UnusableReason(); }
  RunClaim ClaimInstallerRun() override { return target_.ClaimInstallerRun(); }
  std::unique_ptr<DynamicLibrary> LoadLibrary(const std::string& path,
                                              std::string* error = nullptr) override {
    return target_.LoadLibrary(path, error);
  }
  bool ShellOpen(const std::string& path) override { return target_.ShellOpen(path); }
  bool SendTrace(const std::u16string& text) override { return target_.SendTrace(text); }
  bool TraceViewerPresent() override { return target_.TraceViewerPresent(); }
  uint32_t TickCount() override { return target_.TickCount(); }
  CalendarDay Today() override { return target_.Today(); }
  std::array<uint8_t, 16> NewGuid() override { return target_.NewGuid(); }

 private:
  Machine& target_;
};

// The machine a program works on: on Linux the Wine prefix named by
// $WINEPREFIX, else ~/.wine; on Windows Windows itself. A program makes one
// and hands it to whatever needs it.
std::unique_ptr<Machine> NewDefaultMachine();

}  // namespace xxj
