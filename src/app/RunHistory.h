#pragma once
// The runs kept on a machine, so that a run can be undone: each run that
// replaced a library has a folder "C:\ProgramData\xxjinstall\runs\<run>\"
// with its manifest, and the old version of each library lies on the
// library's own volume, as "<library folder>\.xxjundo\<run>\<file
// name>.xxjold". A run's name is its start time, UTC to the millisecond, and
// its process id ("20261213-061502123-4242"): the kept versions are
// recognisable leftovers with an owner, and the last five runs stay.

#include <cstdint>
#include <string>
#include <vector>

#include "app/RunManifest.h"

namespace xxj {

class Machine;

class TRunHistory {
 public:
  static constexpr size_t kKeptRuns = 5;

  explicit TRunHistory(Machine& machine);

  // The runs kept, oldest first.
  std::vector<RunManifest> Runs();
  // A name for a run of this process starting now.
  std::string NewRunName();
  std::string ManifestPath(const std::string& run) const;
  // Where a run keeps the old version of library.
  static std::string KeptPath(const std::string& library, const std::string& run);

  // Removes the oldest runs beyond the last kKeptRuns, except a run whose
  // process still runs.
  void RemoveOldRuns();
  // Removes a run's manifest and every old version it kept.
  void RemoveRun(const RunManifest& run);

 private:
  Machine& machine_;
};

// The process that made a run, from its name; 0 when the name has none.
uint32_t RunOwner(const std::string& run);

}  // namespace xxj
