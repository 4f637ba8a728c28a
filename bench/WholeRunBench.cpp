// A whole installer run as a user starts it: "xxjinstall --console --yes" as
// a child process, from start to exit, importing a monthly package of 20,000
// materials over two years into one quota library of 20,000 materials and
// 180,000 price rows, in a Wine prefix whose system.reg Wine itself wrote
// (bench/wine-registry makes it with wineboot when the build folder lacks it).
//
//   cmake -S . -B build-bench -DXXJ_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//   cmake --build build-bench --target bench_WholeRunBench && build-bench/bench_WholeRunBench
//
// Each round runs the installer twice, alternately: with the Wine-written
// registry (1.7 MB) and an INI naming the delivered six product keys, and
// with that registry grown to 25 MB and an INI naming ten product keys.
// Counters, all from the same process run:
//   floor_ratio      wall time of a run over the zlib floor of the library
//                    (inflate every table, level-1 deflate every table)
//   floor_ratio_cpu  processor time of the child over the floor's
//   peak_ratio       the child's peak resident memory over the library's
//                    uncompressed size, in the run with the Wine-written registry
//   big_peak_ratio   the same in the run with the 25 MB registry, whose index
//                    the run keeps for its own later registry reads
//   big_extra_ratio  extra wall time of the 25 MB run over twice the time to
//                    read that file and split it into lines (target <= 1)
//   big_discovery_extra_ratio
//                    the same for discovery alone, run beside the runs with
//                    either registry and INI: the registry's share of the
//                    extra, without the noise of two whole runs
//   discovery_pct, package_pct, import_pct, save_pct, rest_pct
//                    shares of the run's wall time, told by the trace lines
//                    the child sends to a recording trace viewer, stamped by
//                    the kernel on arrival (see Phases below)

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "RealisticLibrary.h"
#include "RealisticPackage.h"
#include "TraceRecorder.h"
#include "app/udmDek.h"
#include "platform/Machine.h"
#include "platform/posix/WineMachine.h"
#include "support/base/TextEncoding.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using xxj::bench::TracedLine;

constexpr size_t kBigRegistryBytes = 25u << 20;
constexpr const char* kInstallFolder = "drive_c/Program Files (x86)/Velmora/Zenvo2016";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The Wine-written registry grown to size as on a machine with many programs:
// its own keys again, under one more program key per copy.
std::string Enlarged(const std::string& registry, size_t size) {
  const size_t body = registry.find("\n[");
  std::string text = registry;
  for (int copy = 1; text.size() < size; ++copy) {
    const std::string root = "[Software\\\\Program" + std::to_string(copy) + "\\\\";
    std::istringstream lines(registry.substr(body + 1));
    std::string line;
    while (std::getline(lines, line) && text.size() < size) {
      text += line.starts_with("[") ? root + line.substr(1) : line;
      text += '\n';
    }
  }
  return text;
}

// The INI text an installer carries: its product keys and a remark.
std::string IniText(const std::vector<std::string>& products) {
  std::string text = "[ExeRegPath]\r\n";
  for (size_t i = 0; i < products.size(); ++i)
    text += "ExeRegPath" + std::to_string(i) + "= \\SOFTWARE\\Velmora\\" + products[i] + "\\\r\n";
  return text + xxj::Gbk("Remark= 本程序导入深圳市2018年11月至2019年3月的材料信息价。\r\n");
}

struct Variant {
  fs::path registry;
  fs::path installer;
  fs::path iniFolder;  // holds the installer's "2006ExeRegPath.ini"
};

struct RunResult {
  bool ok = false;
  double started = 0, ended = 0;  // CLOCK_REALTIME seconds
  double cpuSeconds = 0;          // the child's, user and system
  double peakBytes = 0;           // the child's peak resident memory
  std::vector<TracedLine> trace;
};

// Shares of a run. The child's trace tells three: package loading, the
// milliseconds of its "Load:" lines (each entry's decoding as the child timed
// it); import, from the later editions' "12版/13版安装目录个数" line (the
// library opens next) to the start of the save, less the package loading
// within it; save, from the first table's start (its "Save:" line less its
// own milliseconds) to the line after the last table, which comes when the
// file is in place. Discovery, which the run does untraced before its first
// package, is run beside it in this process: a fresh machine over the same
// prefix and the same INI text, as the child starts with.
struct Phases {
  double discovery = 0, package = 0, import = 0, save = 0;
};

class WholeRunFixture {
 public:
  WholeRunFixture()
      : folder_(fs::temp_directory_path() / ("xxj-bench-wholerun-" + std::to_string(getpid()))),
        prefix_(folder_ / "prefix"),
        library_(prefix_ / kInstallFolder / "深圳/定额库/深圳市建筑工程消耗量定额(2016).Dek") {
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "trace");
    fs::create_directories(folder_ / "tmp");
    // Built in a child process: the runs' peak memory is read from their
    // resource usage, which counts the memory of the process that started
    // them, so this one stays small.
    const pid_t builder = fork();
    if (builder == 0) _exit(Build() ? 0 : 1);
    int status = 0;
    built_ = builder > 0 && waitpid(builder, &status, 0) == builder && WIFEXITED(status) &&
             WEXITSTATUS(status) == 0;
  }
  ~WholeRunFixture() { fs::remove_all(folder_); }

  bool Built() const { return built_; }
  const Variant& Small() const { return small_; }
  const Variant& Big() const { return big_; }
  const fs::path& Pristine() const { return pristine_; }
  fs::path BigRegistry() const { return big_.registry; }

  RunResult Run(const Variant& variant, xxj::bench::TraceRecorder& recorder) const {
    fs::copy_file(pristine_, library_, fs::copy_options::overwrite_existing);
    InstallRegistry(variant.registry);
    // On disk before the run, as a user's library and registry are: writing
    // them back must not fall into the run's own flush of the saved library.
    sync();
    recorder.Take();
    RunResult result;
    result.started = xxj::bench::RealtimeSeconds();
    const pid_t child = Spawn(variant.installer);
    int status = 0;
    rusage usage{};
    const bool waited = child > 0 && wait4(child, &status, 0, &usage) == child;
    result.ended = xxj::bench::RealtimeSeconds();
    result.ok = waited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    result.cpuSeconds =
        xxj::bench::Seconds({usage.ru_utime.tv_sec, usage.ru_utime.tv_usec * 1000}) +
        xxj::bench::Seconds({usage.ru_stime.tv_sec, usage.ru_stime.tv_usec * 1000});
    result.peakBytes = static_cast<double>(usage.ru_maxrss) * 1024.0;
    usleep(20000);  // the last datagrams reach the recorder
    result.trace = recorder.Take();
    return result;
  }

  // Discovery as the variant's run does it, with a machine of its own; false
  // when it did not find the one installation.
  bool Discover(const Variant& variant, double& seconds) const {
    InstallRegistry(variant.registry);
    const std::unique_ptr<xxj::Machine> machine = xxj::NewWineMachine(prefix_.string());
    xxj::TdmDek dataModule(*machine);
    dataModule.TempFolder = machine->FromUnixPath(variant.iniFolder.string()) + "\\";
    const auto start = std::chrono::steady_clock::now();
    dataModule.DiscoverInstallations();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return dataModule.InstallFolders.size() == 1;
  }

  const fs::path& TraceFolder() const { return traceFolder_; }
  // What the last run printed.
  std::string Output() const { return ReadFile(folder_ / "output.txt"); }

 private:
  bool Build() {
    try {
      const std::unique_ptr<xxj::Machine> ownMachine = xxj::NewDefaultMachine();
      xxj::Machine& machine = *ownMachine;
      fs::create_directories(prefix_ / "drive_c");
      fs::create_directories(prefix_ / "dosdevices");
      fs::create_directory_symlink("../drive_c", prefix_ / "dosdevices" / "c:");
      fs::create_directory_symlink("/", prefix_ / "dosdevices" / "z:");
      const fs::path wineRegistry = XXJ_WINE_REGISTRY_DIR;
      fs::copy_file(wineRegistry / "user.reg", prefix_ / "user.reg");
      fs::copy_file(wineRegistry / "system.reg", small_.registry);
      WriteFile(big_.registry, Enlarged(ReadFile(small_.registry), kBigRegistryBytes));
      WriteFile(prefix_ / kInstallFolder / "Bin" / "ZKPM2016.exe", "MZ");
      fs::create_directories(library_.parent_path());

      xxj::bench::LibrarySize size;
      size.priceRows = 180000;  // nine years per material, 2010 to 2018
      size.firstYear = 2010;
      xxj::bench::WriteLibrary(machine, machine.FromUnixPath(pristine_.string()), size);
      const fs::path package = folder_ / "深圳市2018年11月-2019年3月信息价.xxj";
      xxj::bench::WritePackage(machine, machine.FromUnixPath(package.string()), size);

      // The delivered INI text's six product keys, and ten.
      WriteFile(small_.iniFolder / "2006ExeRegPath.ini",
                IniText({"ZKPM2006_SZ", "ZKPM2012_SZ", "ZKPM2013_SZ", "ZKPM2016_SZ",
                         "ZKPM2016_SZ3V1", "ZKPM2016_SZHD"}));
      std::vector<std::string> ten = {"ZKPM2016_SZ"};
      for (int n = 1; n <= 9; ++n) ten.push_back("ZKPM2016_OLD" + std::to_string(n));
      WriteFile(big_.iniFolder / "2006ExeRegPath.ini", IniText(ten));
      return Pack(small_, package) && Pack(big_, package);
    } catch (const std::exception&) {
      return false;
    }
  }

  static bool Pack(const Variant& variant, const fs::path& package) {
    const std::string command = std::string(XXJ_TOOLS_DIR) + "/xxjpack installer '" +
                                variant.installer.string() + "' --ini '" +
                                (variant.iniFolder / "2006ExeRegPath.ini").string() + "' '" +
                                package.string() + "' > /dev/null";
    return std::system(command.c_str()) == 0;
  }

  pid_t Spawn(const fs::path& installer) const {
    std::vector<std::string> args = {installer.string(), "--console", "--yes"};
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      if (entry.starts_with("WINEPREFIX=") || entry.starts_with("TMPDIR=") ||
          entry.starts_with("XDG_RUNTIME_DIR=") || entry.starts_with("DISPLAY=") ||
          entry.starts_with("WAYLAND_DISPLAY="))
        continue;
      env.push_back(entry);
    }
    env.push_back("WINEPREFIX=" + prefix_.string());
    env.push_back("TMPDIR=" + (folder_ / "tmp").string());
    env.push_back("XDG_RUNTIME_DIR=" + traceFolder_.string());
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (folder_ / "output.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
  }

  // As a prefix's registry is when a run starts: written by Wine a while ago.
  void InstallRegistry(const fs::path& registry) const {
    const fs::path target = prefix_ / "system.reg";
    fs::copy_file(registry, target, fs::copy_options::overwrite_existing);
    fs::last_write_time(target, fs::file_time_type::clock::now() - std::chrono::hours(1));
  }

  fs::path folder_, prefix_, library_;
  fs::path pristine_ = folder_ / "pristine.Dek";
  fs::path traceFolder_ = folder_ / "trace";
  Variant small_{folder_ / "system-small.reg", folder_ / "installer-small", folder_ / "small"};
  Variant big_{folder_ / "system-big.reg", folder_ / "installer-big", folder_ / "big"};
  bool built_ = false;
};

size_t FirstLine(const std::vector<TracedLine>& trace, const std::string& text, size_t from = 0) {
  while (from < trace.size() && !trace[from].utf8.starts_with(text)) ++from;
  return from;
}

// The milliseconds at the end of a "Save:TABLEms" or "Load:ENTRY ms" line.
double TrailingSeconds(const std::string& line) {
  size_t digits = line.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(line[digits - 1]))) --digits;
  return std::atof(line.c_str() + digits) / 1e3;
}

// nullopt when the run did not send the lines the phases are told by.
std::optional<Phases> PhasesOf(const std::vector<TracedLine>& trace) {
  Phases phases;
  bool loaded = false;
  for (const TracedLine& line : trace) {
    if (!line.utf8.starts_with("Load:")) continue;
    phases.package += TrailingSeconds(line.utf8);
    loaded = true;
  }
  const size_t later = FirstLine(trace, "12版/13版安装目录个数");
  const size_t firstSave = FirstLine(trace, "Save:", later);
  size_t afterSave = firstSave;
  while (afterSave < trace.size() && trace[afterSave].utf8.starts_with("Save:")) ++afterSave;
  if (!loaded || afterSave >= trace.size()) return std::nullopt;
  const double saveStart = trace[firstSave].at - TrailingSeconds(trace[firstSave].utf8);
  phases.import = saveStart - trace[later].at - phases.package;
  phases.save = trace[afterSave].at - saveStart;
  return phases;
}

// What the 25 MB run must stay within: reading that file and splitting it
// into lines, the least any reader of it does.
double ReadAndSplitSeconds(const fs::path& registry) {
  double best = 1e300;
  for (int round = 0; round < 3; ++round) {
    const auto start = std::chrono::steady_clock::now();
    std::ifstream in(registry, std::ios::binary);
    std::string line;
    size_t lines = 0;
    while (std::getline(in, line)) ++lines;
    benchmark::DoNotOptimize(lines);
    best = std::min(
        best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

void BM_WholeRun(benchmark::State& state) {
  const WholeRunFixture fixture;
  if (!fixture.Built()) return state.SkipWithError("could not build the prefix and installers");
  xxj::bench::TraceRecorder recorder(fixture.TraceFolder().string());
  if (!recorder.Bound()) return state.SkipWithError("could not bind the trace socket");

  double smallWall = 0, bigWall = 0, smallCpu = 0, peak = 0, bigPeak = 0;
  Phases shares;
  double bigDiscoveryExtra = 0;
  int64_t rounds = 0;
  for (auto _ : state) {
    const RunResult small = fixture.Run(fixture.Small(), recorder);
    const RunResult big = fixture.Run(fixture.Big(), recorder);
    if (!small.ok || !big.ok) {
      const std::string why = "an installer run failed: " + fixture.Output();
      return state.SkipWithError(why.c_str());
    }
    smallWall += small.ended - small.started;
    bigWall += big.ended - big.started;
    smallCpu += small.cpuSeconds;
    peak = std::max(peak, small.peakBytes);
    bigPeak = std::max(bigPeak, big.peakBytes);
    const std::optional<Phases> p = PhasesOf(small.trace);
    if (!p) return state.SkipWithError("the run's trace lacks the lines its phases are told by");
    double discovery = 0, bigDiscovery = 0;
    if (!fixture.Discover(fixture.Small(), discovery) ||
        !fixture.Discover(fixture.Big(), bigDiscovery))
      return state.SkipWithError("discovery beside the runs failed");
    shares.discovery += discovery;
    bigDiscoveryExtra += bigDiscovery - discovery;
    shares.package += p->package;
    shares.import += p->import;
    shares.save += p->save;
    ++rounds;
  }
  // Measured after the runs, so that this process's memory stays out of
  // theirs (see the fixture).
  const xxj::bench::Floor floor = xxj::bench::ZlibFloor(fixture.Pristine().string());
  const double split = ReadAndSplitSeconds(fixture.BigRegistry());

  const double n = static_cast<double>(rounds);
  const double wall = smallWall / n;
  state.counters["run_ms"] = wall * 1e3;
  state.counters["floor_ms"] = floor.seconds * 1e3;
  state.counters["floor_ratio"] = wall / floor.seconds;
  state.counters["floor_ratio_cpu"] = smallCpu / n / floor.cpuSeconds;
  state.counters["peak_ratio"] = peak / static_cast<double>(floor.uncompressed);
  state.counters["big_peak_ratio"] = bigPeak / static_cast<double>(floor.uncompressed);
  state.counters["uncompressed_MB"] = static_cast<double>(floor.uncompressed) / 1e6;
  state.counters["big_run_ms"] = bigWall / n * 1e3;
  state.counters["big_extra_ms"] = (bigWall - smallWall) / n * 1e3;
  state.counters["split_ms"] = split * 1e3;
  state.counters["big_extra_ratio"] = (bigWall - smallWall) / n / (2 * split);
  state.counters["big_discovery_extra_ms"] = bigDiscoveryExtra / n * 1e3;
  state.counters["big_discovery_extra_ratio"] = bigDiscoveryExtra / n / (2 * split);
  const double total = smallWall;
  state.counters["discovery_pct"] = shares.discovery / total * 100;
  state.counters["package_pct"] = shares.package / total * 100;
  state.counters["import_pct"] = shares.import / total * 100;
  state.counters["save_pct"] = shares.save / total * 100;
  state.counters["rest_pct"] =
      100 - (shares.discovery + shares.package + shares.import + shares.save) / total * 100;
}

BENCHMARK(BM_WholeRun)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
