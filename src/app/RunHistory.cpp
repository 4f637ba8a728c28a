#include "app/RunHistory.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/Machine.h"
#include "support/services/FileRoutines.h"

namespace xxj {

namespace {

constexpr const char* kRunsFolder = "C:\\ProgramData\\xxjinstall\\runs\\";
constexpr const char* kManifestName = "manifest.txt";
constexpr const char* kKeptFolder = ".xxjundo\\";
// A kept version keeps its library's name with this added, so that nothing
// that looks for libraries by their extension (the host program walking its
// folders, a "*.Dek" search) takes it for one.
constexpr const char* kKeptSuffix = ".xxjold";

// "YYYYMMDD-HHMMSSmmm-" and a process id.
constexpr size_t kOwnerStart = 19;

bool IsRunName(const std::string& name) {
  if (name.size() <= kOwnerStart || name[8] != '-' || name[kOwnerStart - 1] != '-') return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (i == 8 || i == kOwnerStart - 1) continue;
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

}  // namespace

uint32_t RunOwner(const std::string& run) {
  if (!IsRunName(run)) return 0;
  return static_cast<uint32_t>(std::stoul(run.substr(kOwnerStart)));
}

TRunHistory::TRunHistory(Machine& machine) : machine_(machine) {}

std::vector<RunManifest> TRunHistory::Runs() {
  std::vector<std::string> names;
  for (const FindData& found : machine_.FindFiles(std::string(kRunsFolder) + "*.*")) {
    if ((found.attributes & kFileAttributeDirectory) && IsRunName(found.name))
      names.push_back(found.name);
  }
  std::sort(names.begin(), names.end());
  std::vector<RunManifest> runs;
  for (const std::string& name : names) {
    RunManifest manifest = ReadRunManifest(machine_, ManifestPath(name));
    if (manifest.run.empty()) manifest.run = name;  // killed before its first line
    runs.push_back(std::move(manifest));
  }
  return runs;
}

std::string TRunHistory::NewRunName() {
  // To the millisecond: runs follow each other, one at a time, so in name
  // order the oldest come first.
  const auto now = std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
  const auto day = std::chrono::floor<std::chrono::days>(now);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss time(now - day);
  char name[64];
  std::snprintf(name, sizeof name, "%04d%02u%02u-%02d%02d%02d%03d-%u",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()),
                static_cast<int>(time.subseconds().count()), machine_.ProcessId());
  return name;
}

std::string TRunHistory::ManifestPath(const std::string& run) const {
  return std::string(kRunsFolder) + run + "\\" + kManifestName;
}

std::string TRunHistory::KeptPath(const std::string& library, const std::string& run) {
  return ExtractFilePath(library) + kKeptFolder + run + "\\" + ExtractFileName(library) +
         kKeptSuffix;
}

void TRunHistory::RemoveOldRuns() {
  const std::vector<RunManifest> runs = Runs();
  if (runs.size() <= kKeptRuns) return;
  for (size_t i = 0; i + kKeptRuns < runs.size(); ++i) {
    const uint32_t owner = RunOwner(runs[i].run);
    if (owner != 0 && owner != machine_.ProcessId() && machine_.ProcessRunning(owner)) continue;
    RemoveRun(runs[i]);
  }
}

void TRunHistory::RemoveRun(const RunManifest& run) {
  for (const KeptFile& file : run.files) {
    machine_.DeleteFile(file.kept);
    // The folders go once empty: the run's, then ".xxjundo" when no other
    // run keeps anything beside the library.
    const std::string runFolder = ExtractFilePath(file.kept);
    machine_.RemoveDirectory(runFolder);
    machine_.RemoveDirectory(ExtractFilePath(runFolder.substr(0, runFolder.size() - 1)));
  }
  const std::string manifest = ManifestPath(run.run);
  machine_.DeleteFile(manifest);
  machine_.RemoveDirectory(ExtractFilePath(manifest));
}

}  // namespace xxj
