#pragma once
// A quota database of the 2006 edition made as the host application makes
// one: the tables the legacy import reads and writes (TVersion with the
// library id, TGLJZM with the materials, TXXJ with twelve months and the
// yearly average per material and year). The demo machine, the tests and the
// benchmarks make their databases here, so they share one schema.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace xxj {

// A row of TGLJZM; texts in GBK, as the host application stores them.
struct LegacyMaterialRow {
  int32_t id = 0;
  std::string code;       // ZMBH
  std::string name;       // ZMMC
  std::string spec;       // GG
  std::string unit;       // DW
  int32_t kind = 0;       // LX
  double quotaPrice = 0;  // DEDJ
};

class NewLegacyDatabase {
 public:
  // Creates the database at a path of the system the program runs on (the
  // form the database engine opens), replacing a file there, with its tables
  // and the library id. Rows added later go in one transaction.
  NewLegacyDatabase(const std::string& nativePath, int32_t libraryId);
  ~NewLegacyDatabase();
  NewLegacyDatabase(const NewLegacyDatabase&) = delete;
  NewLegacyDatabase& operator=(const NewLegacyDatabase&) = delete;

  void AddMaterial(const LegacyMaterialRow& material);
  // A year of prices of a material.
  void AddPrices(int32_t id, int32_t year, const std::array<double, 12>& months, double average);
  // Keeps the rows added; a database not finished holds its tables and the
  // library id only.
  void Finish();

 private:
  struct Closer {
    void operator()(sqlite3* db) const;
  };
  struct Finalizer {
    void operator()(sqlite3_stmt* statement) const;
  };
  using Statement = std::unique_ptr<sqlite3_stmt, Finalizer>;

  void Exec(const std::string& sql);
  Statement Prepare(const char* sql);
  void Step(const Statement& statement, const char* doing);
  [[noreturn]] void Fail(const std::string& doing) const;

  std::string path_;
  std::unique_ptr<sqlite3, Closer> db_;
  Statement material_;
  Statement prices_;
};

}  // namespace xxj
