/*
 * Builds a test price package: the CSV rows become a dataset, which is serialised under the entry
 * name TXXJ. A new package file gets its header, and the serialised bytes are added as its one
 * entry.
 */
#include "import/LegacyTestSupport.h"

#include "filedb/MemStream.h"
#include "package/Adtg.h"
#include "package/Dataset.h"
#include "package/EntryCsv.h"
#include "package/uVelFile.h"

namespace xxj::testing {

void WritePricePackage(Machine& machine, const std::string& windowsPath, const std::string& csv,
                       int32_t libraryId, int32_t startDay, int32_t endDay) {
  Dataset prices;
  DatasetFromCsv(csv, "prices.csv", "TXXJ", prices);
  const std::string bytes = WriteAdtg(prices, "TXXJ");
  TXxjFile file(machine, windowsPath, kCreatePackage);
  file.Header().SetName("test");
  file.Header().SetLibraryId(libraryId);
  file.Header().SetStartDate(startDay);
  file.Header().SetEndDate(endDay);
  file.SaveHeader();
  TMemStream content;
  // AddEntry reads from a stream, so the serialised bytes are copied into a memory stream first.
  content.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  file.AddEntry(content, "TXXJ", true);
}

}  // namespace xxj::testing
