/*
 * Stands in for a real Machine in tests: each file, registry, process, library, shell, clock and
 * GUID call is forwarded unchanged to the wrapped machine. Trace output never reaches that
 * machine. SendTrace converts each UTF-16 line to GBK and appends it to the public lines vector,
 * and the viewer is always reported as present, so every trace sent during a test can be read back
 * from that vector afterwards.
 */
#pragma once
// A machine that passes everything to another one and keeps every trace
// line it is sent, however many: a trace viewer's socket queue holds only a
// few lines, and an import sends hundreds.

#include <memory>
#include <string>
#include <vector>

#include "platform/Machine.h"
#include "support/TextEncoding.h"

namespace xxj::testing {

class TraceRecordingMachine : public Machine {
 public:
  // Only a reference is kept, so the wrapped machine must outlive this object.
  explicit TraceRecordingMachine(Machine& inner) : inner_(inner) {}

  // Nothing in this class clears or trims it; it grows by one entry per SendTrace call, and tests
  // read it directly.
  std::vector<std::string> lines;  // GBK, in the order sent

  std::unique_ptr<FileHandle> OpenFile(const std::string& path, FileAccess access, uint32_t share,
                                       FileDisposition disposition,
                                       std::string* error = nullptr) override {
    return inner_.OpenFile(path, access, share, disposition, error);
  }
  uint32_t GetFileAttributes(const std::string& p) override { return inner_.GetFileAttributes(p); }
  bool SetFileAttributes(const std::string& p, uint32_t a) override {
    return inner_.SetFileAttributes(p, a);
  }
  bool FileExists(const std::string& p) override { return inner_.FileExists(p); }
  bool DirectoryExists(const std::string& p) override { return inner_.DirectoryExists(p); }
  bool CopyFile(const std::string& s, const std::string& t, bool f) override {
    return inner_.CopyFile(s, t, f);
  }
  bool MoveFile(const std::string& s, const std::string& t, bool r) override {
    return inner_.MoveFile(s, t, r);
  }
  bool DeleteFile(const std::string& p) override { return inner_.DeleteFile(p); }
  bool CreateDirectory(const std::string& p) override { return inner_.CreateDirectory(p); }
  bool RemoveDirectory(const std::string& p) override { return inner_.RemoveDirectory(p); }
  bool ForceDirectories(const std::string& p) override { return inner_.ForceDirectories(p); }
  bool FlushDirectory(const std::string& p) override { return inner_.FlushDirectory(p); }
  std::vector<FindData> FindFiles(const std::string& p) override { return inner_.FindFiles(p); }
  std::string TempPath() override { return inner_.TempPath(); }
  std::string ExecutablePath() override { return inner_.ExecutablePath(); }
  std::string FullPath(const std::string& p) override { return inner_.FullPath(p); }
  std::string ToUnixPath(const std::string& p) override { return inner_.ToUnixPath(p); }
  std::string FromUnixPath(const std::string& p) override { return inner_.FromUnixPath(p); }
  std::unique_ptr<RegistryKey> OpenRegistryKey(RegistryHive h, const std::string& k,
                                               RegistryView v) override {
    return inner_.OpenRegistryKey(h, k, v);
  }
  std::vector<std::string> RunningProcessNames() override { return inner_.RunningProcessNames(); }
  std::unique_ptr<DynamicLibrary> LoadLibrary(const std::string& p,
                                              std::string* e = nullptr) override {
    return inner_.LoadLibrary(p, e);
  }
  bool ShellOpen(const std::string& p) override { return inner_.ShellOpen(p); }
  // The inner machine is never called here, so its own viewer sees nothing; returning true tells
  // the sender every line was delivered.
  bool SendTrace(const std::u16string& t) override {
    lines.push_back(GbkFromUtf16(t));
    return true;
  }
  // Reported present whatever the inner machine says, so SendTrace is the one place trace text
  // lands.
  bool TraceViewerPresent() override { return true; }
  uint32_t TickCount() override { return inner_.TickCount(); }
  std::array<uint8_t, 16> NewGuid() override { return inner_.NewGuid(); }

 private:
  // Target of every forwarded call.
  Machine& inner_;
};

}  // namespace xxj::testing
