// Importing a monthly package into a quota library of realistic size, against
// the zlib floor of the same library: inflating every table blob and
// deflating every table's stream form at level 1.
//
//   cmake -S . -B build-bench -DXXJ_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//   cmake --build build-bench --target bench_QuotaImportBench && build-bench/bench_QuotaImportBench
//
// BM_ImportRealistic: all sixty tables, 20,000 materials, 200,000 price
// rows; a package of the 20,000 materials over November 2018 to March 2019,
// 40,000 price rows of which half are (material, year) pairs the library
// lacks. Counters: floor_ratio_cpu (one ImportIntoQuotaLibraries over the
// zlib floor, processor time of this process), floor_ratio (wall clock),
// peak_ratio (peak resident growth of one import over the library's
// uncompressed size), import_cpu_ms, floor_cpu_ms, uncompressed_MB.
//
// BM_ImportScaling/n: a library of n price rows (n/10 materials, small other
// tables) and a package of its materials as above. us_per_row (processor
// time per library and package price row) stays flat when the import is
// linear in the size of the price table.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "BenchSupport.h"
#include "RealisticLibrary.h"
#include "RealisticPackage.h"
#include "import/QuotaLibraryImport.h"
#include "package/LoadedPackage.h"
#include "platform/Machine.h"

namespace {

namespace fs = std::filesystem;

// A library and its package in a folder of their own, removed at the end.
class Fixture {
 public:
  explicit Fixture(const xxj::bench::LibrarySize& size)
      : folder_(fs::temp_directory_path() / ("xxj-bench-import-" + std::to_string(getpid()))) {
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "libraries");
    xxj::Machine& machine = *machine_;
    pristine_ = folder_ / "pristine.Dek";
    library_ = folder_ / "libraries" / "lib.Dek";
    package_ = machine.FromUnixPath((folder_ / "prices.xxj").string());
    libraryFolder_ = machine.FromUnixPath((folder_ / "libraries").string()) + "\\";
    // Built in a child process, so the memory of building them does not
    // blur the peak measured in this one.
    const pid_t builder = fork();
    if (builder == 0) {
      xxj::bench::WriteLibrary(machine, machine.FromUnixPath(pristine_.string()), size);
      xxj::bench::WritePackage(machine, package_, size);
      _exit(0);
    }
    int status = 0;
    built_ = builder > 0 && waitpid(builder, &status, 0) == builder && status == 0;
  }
  ~Fixture() { fs::remove_all(folder_); }

  bool Built() const { return built_; }
  const fs::path& Pristine() const { return pristine_; }
  // A fresh copy of the library in its folder.
  void Reset() const { fs::copy_file(pristine_, library_, fs::copy_options::overwrite_existing); }
  // One import; false unless the library was imported and reported.
  bool Import() const {
    std::string report;
    xxj::LibraryOutcomes outcomes;
    xxj::TLoadedPackage package(*machine_, package_);
    return xxj::ImportIntoQuotaLibraries(*machine_, nullptr, package, libraryFolder_, report,
                                         outcomes) &&
           report == "lib.Dek;";
  }

 private:
  const std::unique_ptr<xxj::Machine> machine_ = xxj::NewDefaultMachine();
  fs::path folder_, pristine_, library_;
  std::string package_, libraryFolder_;
  bool built_ = false;
};

void BM_ImportRealistic(benchmark::State& state) {
  xxj::bench::LibrarySize size;
  size.firstYear = 2009;  // ten years up to 2018: the package's 2019 rows are new
  const Fixture fixture(size);
  if (!fixture.Built()) return state.SkipWithError("could not build the library and package");
  const xxj::bench::Floor floor = xxj::bench::ZlibFloor(fixture.Pristine().string());

  fixture.Reset();
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = xxj::bench::StatusKb("VmRSS:");
  if (!fixture.Import()) return state.SkipWithError("the import did not reach the library");
  const double peak = (xxj::bench::StatusKb("VmHWM:") - before) * 1024.0;
  malloc_trim(0);

  xxj::bench::Timing total;
  int64_t iterations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fixture.Reset();
    state.ResumeTiming();
    total += xxj::bench::Measure([&] { benchmark::DoNotOptimize(fixture.Import()); });
    ++iterations;
  }
  const double n = static_cast<double>(iterations);
  state.counters["floor_ratio_cpu"] = total.cpu / n / floor.cpuSeconds;
  state.counters["floor_ratio"] = total.wall / n / floor.seconds;
  state.counters["import_cpu_ms"] = total.cpu / n * 1e3;
  state.counters["floor_cpu_ms"] = floor.cpuSeconds * 1e3;
  state.counters["peak_ratio"] = peak / static_cast<double>(floor.uncompressed);
  state.counters["uncompressed_MB"] = static_cast<double>(floor.uncompressed) / 1e6;
}

void BM_ImportScaling(benchmark::State& state) {
  xxj::bench::LibrarySize size;
  size.priceRows = static_cast<int>(state.range(0));
  size.items = size.priceRows / 10;
  size.quotaItems = 20;
  size.firstYear = 2009;
  const Fixture fixture(size);
  if (!fixture.Built()) return state.SkipWithError("could not build the library and package");
  double cpu = 0;
  int64_t iterations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fixture.Reset();
    state.ResumeTiming();
    const double cpuStart = xxj::bench::ProcessCpuSeconds();
    if (!fixture.Import()) return state.SkipWithError("the import did not reach the library");
    cpu += xxj::bench::ProcessCpuSeconds() - cpuStart;
    ++iterations;
  }
  const double rows = size.priceRows + 2.0 * size.items;
  state.counters["us_per_row"] = cpu / static_cast<double>(iterations) / rows * 1e6;
  state.counters["import_cpu_ms"] = cpu / static_cast<double>(iterations) * 1e3;
}

BENCHMARK(BM_ImportRealistic)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportScaling)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
