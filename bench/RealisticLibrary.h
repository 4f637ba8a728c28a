#pragma once
// The quota library of realistic size the benchmarks work on, and the zlib
// floor of a library file: inflating every table blob and deflating every
// table's stream form at level 1, the work no save can avoid.

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "filedb/MatrixData.h"
#include "filedb/VelDatabase.h"
#include "quota/DekProject.h"
#include "quota/StoredRowTables.h"
#include "support/base/LittleEndian.h"

namespace xxj::bench {

// Rows of the three large tables; every other table has 20. Price rows hold
// priceRows / items years per item (ten by default), from firstYear on.
struct LibrarySize {
  int items = 20000;       // TGLJZM
  int priceRows = 200000;  // TXXJ
  int quotaItems = 30000;  // TDEZM
  int firstYear = 2015;
  int32_t libraryId = 102013;
};

// The code of item r (ID r + 1).
inline std::string ItemCode(int r) {
  return "0" + std::to_string(1010000 + r);
}

inline int RowsOf(const LibrarySize& size, const std::string& table) {
  if (table == "TXXJ") return size.priceRows;
  if (table == "TDEZM") return size.quotaItems;
  if (table == "TGLJZM") return size.items;
  return 20;
}

// Fills every declared column with a value of its type that varies by row,
// as real tables do; the key columns look like keys.
inline void FillRow(TBaseDek& row, const std::string& table, int r, const LibrarySize& size) {
  const TClsInfo& info = row.Catalogue();
  for (int i = 0; i < info.Count(); ++i) {
    const TClsProp& prop = info.Props(i);
    switch (prop.type) {
      case TPropType::Integer:
        row.SetIntValue(i, i == 0 ? r + 1 : (r * 7 + i) % 1000);
        break;
      case TPropType::Double:
      case TPropType::DateTime:
        row.SetFloatValue(i, ((r * 37 + i * 11) % 100000) / 100.0 + 1);
        break;
      case TPropType::Boolean:
        row.SetIntValue(i, (r + i) % 2);
        break;
      case TPropType::String:
        row.SetStrValue(i, prop.name + "-" + std::to_string(r % 5000) + "-" + table);
        break;
      default:
        break;
    }
  }
  if (table == "TXXJ") {
    const int years = std::max(1, size.priceRows / std::max(1, size.items));
    row.SetIntValue(TDek_TXXJ::ID, r / years + 1);
    row.SetIntValue(TDek_TXXJ::YEAR, size.firstYear + r % years);
  } else if (table == "TGLJZM") {
    row.SetStrValue(TDek_TGLJZM::ZMBH, ItemCode(r));
    row.SetStrValue(TDek_TGLJZM::TGLJZM_DJ, "{1||12.5||0||12.5||-1||0}{3||13||0||13||-1||0}");
  } else if (table == "TVersion") {
    row.SetIntValue(TDek_TVersion::DEKID, size.libraryId);
  } else if (table == "TZD" && r < 3) {
    row.SetIntValue(TDek_TZD::LX, 21);  // the library's regions
  }
}

inline void WriteLibrary(Machine& machine, const std::string& path, const LibrarySize& size = {}) {
  TFileDB db(machine, path);
  db.SetIdent("Dek");
  for (const TDekTableInfo& table : DekTables()) {
    const TRowClass& cls = table.rowClass();
    TDekObjList rows(true);
    const int count = RowsOf(size, table.tableName);
    for (int r = 0; r < count; ++r) {
      std::unique_ptr<TBaseDek> row = cls.Create();
      FillRow(*row, table.tableName, r, size);
      rows.AddObj(std::unique_ptr<TCustomObject>(row.release()));
    }
    TMatrix matrix;
    SaveRowsToMatrix(rows, matrix);
    db.WriteTable(table.tableName, matrix);
  }
}

struct Floor {
  double seconds = 1e300;
  double cpuSeconds = 1e300;
  size_t uncompressed = 0;
};

inline uint32_t U32(const std::string& bytes, size_t at) {
  return LoadLE<uint32_t>(bytes.data() + at);
}

// The best of three rounds of inflating every table blob of the file and
// deflating every stream form at level 1.
inline Floor ZlibFloor(const std::string& unixPath) {
  using Clock = std::chrono::steady_clock;
  std::ifstream in(unixPath, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const uint32_t tables = U32(file, 40);
  Floor floor;
  for (int rep = 0; rep < 3; ++rep) {
    const auto start = Clock::now();
    const double cpuStart = ProcessCpuSeconds();
    size_t total = 0;
    for (uint32_t t = 0; t < tables; ++t) {
      const uint32_t offset = U32(file, 76 + 8 * t);
      const uint32_t size = U32(file, 76 + 8 * t + 4);
      const uint32_t content = U32(file, offset + 4);
      const uint32_t header = 9 + static_cast<uint8_t>(file[offset + 8]);
      std::vector<Bytef> form(content);
      uLongf formSize = content;
      uncompress(form.data(), &formSize,
                 reinterpret_cast<const Bytef*>(file.data() + offset + header), size - header);
      std::vector<Bytef> packed(compressBound(formSize));
      uLongf packedSize = packed.size();
      compress2(packed.data(), &packedSize, form.data(), formSize, Z_BEST_SPEED);
      total += formSize;
    }
    floor.seconds =
        std::min(floor.seconds, std::chrono::duration<double>(Clock::now() - start).count());
    floor.cpuSeconds = std::min(floor.cpuSeconds, ProcessCpuSeconds() - cpuStart);
    floor.uncompressed = total;
  }
  return floor;
}

}  // namespace xxj::bench
