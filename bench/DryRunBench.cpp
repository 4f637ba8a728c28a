// A dry run looks before the real run leaps, and must not need more memory
// than the leap: both runs of the installer, as child processes, on the demo
// machine of xxjdemo with a large library (200,000 materials by default,
// XXJ_BENCH_MATERIALS to change it), the dry run first, on the same prefix.
//
//   cmake -S . -B build-bench -DXXJ_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//   cmake --build build-bench --target bench_DryRunBench && build-bench/bench_DryRunBench
//
// Counters:
//   dry_peak_mb, real_peak_mb   each run's peak resident memory
//   dry_over_real_peak          the first over the second (target <= 1)
//   dry_s, real_s               each run's wall time

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct ChildRun {
  bool exited = false;
  int status = -1;
  double seconds = 0;
  double peakBytes = 0;
};

// Runs argv with the environment given added, output to outputFile, and
// reads its peak memory from its own resource usage.
ChildRun RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                  const fs::path& outputFile) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  env.insert(env.end(), environment.begin(), environment.end());
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  args.push_back(nullptr);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  ChildRun run;
  const auto start = std::chrono::steady_clock::now();
  pid_t child = -1;
  const bool spawned =
      posix_spawn(&child, args[0], &actions, nullptr, args.data(), envp.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  if (spawned && wait4(child, &status, 0, &usage) == child && WIFEXITED(status)) {
    run.exited = true;
    run.status = WEXITSTATUS(status);
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakBytes = static_cast<double>(usage.ru_maxrss) * 1024.0;
  return run;
}

void DryRunPeak(benchmark::State& state) {
  const fs::path tools = XXJ_TOOLS_DIR;
  const char* materials = std::getenv("XXJ_BENCH_MATERIALS");
  const fs::path folder = fs::temp_directory_path() / ("xxj-bench-dryrun-" + std::to_string(getpid()));
  const fs::path prefix = folder / "prefix", tmp = folder / "tmp", installer = folder / "installer";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(folder);
    fs::create_directories(tmp);
    const fs::path packages = prefix / "packages";
    std::vector<std::string> packageArgs = {(tools / "xxjpack").string(), "installer",
                                            installer.string(), "--ini",
                                            (packages / "2006ExeRegPath.ini").string()};
    const ChildRun made = RunChild({(tools / "xxjdemo").string(), "--materials",
                                    materials != nullptr ? materials : "200000", prefix.string()},
                                   {}, folder / "xxjdemo.txt");
    for (const fs::directory_entry& entry : fs::directory_iterator(packages))
      if (entry.path().extension() == ".xxj") packageArgs.push_back(entry.path().string());
    const ChildRun packed = RunChild(packageArgs, {}, folder / "xxjpack.txt");
    if (made.status != 0 || packed.status != 0) {
      state.SkipWithError("the demo machine or its installer could not be made");
      break;
    }
    const std::vector<std::string> environment = {"WINEPREFIX=" + prefix.string(),
                                                  "TMPDIR=" + tmp.string()};
    state.ResumeTiming();
    const ChildRun dry = RunChild({installer.string(), "--dry-run"}, environment,
                                  folder / "dry.txt");
    const ChildRun real = RunChild({installer.string(), "--console", "--yes"}, environment,
                                   folder / "real.txt");
    if (!dry.exited || !real.exited) {
      state.SkipWithError("an installer run did not end normally");
      break;
    }
    state.counters["dry_peak_mb"] = dry.peakBytes / 1e6;
    state.counters["real_peak_mb"] = real.peakBytes / 1e6;
    state.counters["dry_over_real_peak"] = dry.peakBytes / real.peakBytes;
    state.counters["dry_s"] = dry.seconds;
    state.counters["real_s"] = real.seconds;
  }
  fs::remove_all(folder);
}

BENCHMARK(DryRunPeak)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
