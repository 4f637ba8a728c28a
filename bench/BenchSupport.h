#pragma once
// Clocks and memory readings shared by the benchmarks. Processor time is
// reported beside wall time because the build machine is shared, and the
// wall clock then mostly measures the neighbours.

#include <time.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>

namespace xxj::bench {

inline double Seconds(const timespec& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Processor time of this thread.
inline double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return Seconds(t);
}

// Processor time of the whole process, user and system.
inline double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return Seconds(t);
}

// Wall time and processor time of the whole process, in seconds.
struct Timing {
  double wall = 0;
  double cpu = 0;

  Timing& operator+=(const Timing& other) {
    wall += other.wall;
    cpu += other.cpu;
    return *this;
  }
};

// How long run() takes.
template <typename Run>
Timing Measure(const Run& run) {
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = ProcessCpuSeconds();
  run();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          ProcessCpuSeconds() - cpuStart};
}

// A "/proc/self/status" figure in KiB ("VmRSS:", "VmHWM:"); -1 when absent.
inline long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
  }
  return -1;
}

}  // namespace xxj::bench
