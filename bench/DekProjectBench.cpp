// Opening a quota library of realistic size, touching its price table and
// saving it, against the zlib floor of the same file: inflating every table
// blob and deflating every table's stream form at level 1.
//
//   cmake -S . -B build-bench -DXXJ_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//   cmake --build build-bench --target bench_DekProjectBench && build-bench/bench_DekProjectBench
//
// Counters: floor_ratio (one open + touch + save over the zlib floor, wall
// clock), floor_ratio_cpu (the same in processor time of this process),
// peak_ratio (peak resident memory growth of that cycle over the library's
// uncompressed size), uncompressed_MB, file_MB.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "RealisticLibrary.h"
#include "platform/Machine.h"
#include "quota/DekProject.h"

namespace {

using xxj::bench::Floor;
using xxj::bench::WriteLibrary;
using xxj::bench::ZlibFloor;

void OpenTouchSave(xxj::Machine& machine, const std::string& path) {
  xxj::TDekProject project(machine, nullptr);
  project.Open(path);
  benchmark::DoNotOptimize(project.GetTXXJs()->Count());
  project.SetModified(true);
  project.Save();
}

void BM_OpenTouchSave(benchmark::State& state) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("xxj-bench-project-" + std::to_string(getpid()) + ".Dek");
  std::filesystem::remove(file);
  const std::unique_ptr<xxj::Machine> machine = xxj::NewDefaultMachine();
  const std::string path = machine->FromUnixPath(file.string());
  // Built in a child process, so the memory of building it does not blur the
  // peak measured below.
  const pid_t builder = fork();
  if (builder == 0) {
    WriteLibrary(*machine, path);
    _exit(0);
  }
  int status = 0;
  if (builder < 0 || waitpid(builder, &status, 0) != builder || status != 0) {
    state.SkipWithError("could not build the library");
    return;
  }
  const Floor floor = ZlibFloor(file.string());

  // Peak resident growth of one cycle: the kernel's high-water mark is reset
  // to the current resident size first.
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = xxj::bench::StatusKb("VmRSS:");
  OpenTouchSave(*machine, path);
  const double peak = (xxj::bench::StatusKb("VmHWM:") - before) * 1024.0;
  malloc_trim(0);

  xxj::bench::Timing total;
  int64_t iterations = 0;
  for (auto _ : state) {
    total += xxj::bench::Measure([&] { OpenTouchSave(*machine, path); });
    ++iterations;
  }
  const double perIteration = total.wall / static_cast<double>(iterations);
  const double cpuPerIteration = total.cpu / static_cast<double>(iterations);
  state.counters["floor_ratio"] = perIteration / floor.seconds;
  state.counters["floor_ratio_cpu"] = cpuPerIteration / floor.cpuSeconds;
  state.counters["cycle_cpu_ms"] = cpuPerIteration * 1e3;
  state.counters["floor_cpu_ms"] = floor.cpuSeconds * 1e3;
  state.counters["floor_ms"] = floor.seconds * 1e3;
  state.counters["peak_ratio"] = peak / static_cast<double>(floor.uncompressed);
  state.counters["uncompressed_MB"] = static_cast<double>(floor.uncompressed) / 1e6;
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
  std::filesystem::remove(file);
}

BENCHMARK(BM_OpenTouchSave)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
