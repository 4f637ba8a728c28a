// Table streams compressed and inflated by threads that come and go, as the
// save's second thread does for every library.
#include "filedb/TableCompression.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "filedb/MemStream.h"

namespace xxj {
namespace {

// Builds 20000 comma-separated numbers; the seed shifts every value, so each thread and round
// compresses different content.
std::string TableBytes(int seed) {
  std::string bytes;
  for (int i = 0; i < 20000; ++i) bytes += std::to_string(seed * 7919 + i % 97) + ",";
  return bytes;
}

// Compresses the bytes, inflates them with the original size given, and reports whether the result
// equals the input; a failed inflate counts as false.
bool RoundTrips(const std::string& table) {
  TMemStream stream;
  const auto* data = reinterpret_cast<const uint8_t*>(table.data());
  CompressTableForm(data, static_cast<int64_t>(table.size()), stream);
  TMemStream inflated;
  if (!InflateTableForm(stream.Memory(), stream.Size(), static_cast<int64_t>(table.size()),
                        inflated))
    return false;
  return std::string(reinterpret_cast<const char*>(inflated.Memory()),
                     static_cast<size_t>(inflated.Size())) == table;
}

// Each of three rounds starts four new threads; each thread writes only its own slot in failures,
// so no lock is needed.
TEST(TableCompression, ThreadsThatComeAndGoEachGetWholeStreams) {
  for (int round = 0; round < 3; ++round) {
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([t, round, &failures] {
        for (int table = 0; table < 5; ++table)
          if (!RoundTrips(TableBytes(round * 100 + t * 10 + table))) ++failures[t];
      });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0)) << "round " << round;
  }
}

}  // namespace
}  // namespace xxj
