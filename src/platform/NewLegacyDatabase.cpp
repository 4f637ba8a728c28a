/*
 * Writes a new legacy quota database as a SQLite file. The constructor replaces any file at the
 * path, creates the three tables, stores the library id, opens one transaction and prepares two
 * insert statements. AddMaterial and AddPrices each bind and run one row, and Finish drops the
 * statements and commits. Each SQLite failure raises an Exception naming the file, the step and
 * SQLite's reason.
 */
#include "platform/NewLegacyDatabase.h"

#include <sqlite3.h>

#include <cstdio>

#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"

namespace xxj {

namespace {

// TXXJ takes one row per id and year: twelve monthly prices and their yearly average, each
// defaulting to 0.
constexpr const char* kSchema =
    "CREATE TABLE TVersion (DekID INTEGER);"
    "CREATE TABLE TGLJZM (id INTEGER PRIMARY KEY, zmbh TEXT, ZMMC TEXT, GG TEXT, DW TEXT,"
    " LX INTEGER, DEDJ REAL);"
    "CREATE TABLE TXXJ (id INTEGER, year INTEGER,"
    " JAN REAL DEFAULT 0, FEB REAL DEFAULT 0, MAR REAL DEFAULT 0, APR REAL DEFAULT 0,"
    " MAY REAL DEFAULT 0, JUN REAL DEFAULT 0, JUL REAL DEFAULT 0, AUG REAL DEFAULT 0,"
    " SEP REAL DEFAULT 0, OCT REAL DEFAULT 0, NOV REAL DEFAULT 0, DEC REAL DEFAULT 0,"
    " YAVG REAL DEFAULT 0);";

void BindText(sqlite3_stmt* statement, int column, const std::string& text) {
  sqlite3_bind_text(statement, column, text.data(), static_cast<int>(text.size()),
                    SQLITE_TRANSIENT);
}

}  // namespace

void NewLegacyDatabase::Closer::operator()(sqlite3* db) const {
  sqlite3_close(db);
}

void NewLegacyDatabase::Finalizer::operator()(sqlite3_stmt* statement) const {
  sqlite3_finalize(statement);
}

NewLegacyDatabase::NewLegacyDatabase(const std::string& nativePath, int32_t libraryId)
    : path_(nativePath) {
  // Removes any earlier file so the schema is created fresh; when there is no file, the failed
  // remove is ignored.
  std::remove(nativePath.c_str());
  sqlite3* db = nullptr;
  const int rc = sqlite3_open(nativePath.c_str(), &db);
  // Taken before rc is checked, since sqlite3_open can return a handle on failure that must still
  // be closed and that Fail reads the reason from.
  db_.reset(db);
  if (rc != SQLITE_OK) Fail("create");
  Exec(kSchema);
  Exec("INSERT INTO TVersion VALUES (" + std::to_string(libraryId) + ")");
  Exec("BEGIN");
  material_ = Prepare("INSERT INTO TGLJZM VALUES (?,?,?,?,?,?,?)");
  prices_ = Prepare("INSERT INTO TXXJ VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
}

NewLegacyDatabase::~NewLegacyDatabase() = default;

void NewLegacyDatabase::AddMaterial(const LegacyMaterialRow& material) {
  sqlite3_stmt* s = material_.get();
  sqlite3_bind_int(s, 1, material.id);
  BindText(s, 2, material.code);
  BindText(s, 3, material.name);
  BindText(s, 4, material.spec);
  BindText(s, 5, material.unit);
  sqlite3_bind_int(s, 6, material.kind);
  sqlite3_bind_double(s, 7, material.quotaPrice);
  Step(material_, "add a material");
}

void NewLegacyDatabase::AddPrices(int32_t id, int32_t year, const std::array<double, 12>& months,
                                  double average) {
  sqlite3_stmt* s = prices_.get();
  sqlite3_bind_int(s, 1, id);
  sqlite3_bind_int(s, 2, year);
  // Months fill parameters 3 to 14, January at 3 and December at 14, and the average follows at
  // 15.
  for (int month = 0; month < 12; ++month) sqlite3_bind_double(s, 3 + month, months[month]);
  sqlite3_bind_double(s, 15, average);
  Step(prices_, "add prices");
}

void NewLegacyDatabase::Finish() {
  material_.reset();
  prices_.reset();
  Exec("COMMIT");
}

void NewLegacyDatabase::Exec(const std::string& sql) {
  if (sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail(sql);
}

NewLegacyDatabase::Statement NewLegacyDatabase::Prepare(const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_.get(), sql, -1, &statement, nullptr) != SQLITE_OK) Fail(sql);
  return Statement(statement);
}

void NewLegacyDatabase::Step(const Statement& statement, const char* doing) {
  if (sqlite3_step(statement.get()) != SQLITE_DONE) Fail(doing);
  // The reset lets the same statement run again, and the next row rebinds all its parameters.
  sqlite3_reset(statement.get());
}

void NewLegacyDatabase::Fail(const std::string& doing) const {
  throw Exception(GbkFromUtf8(path_) + ": " + doing + ": " +
                  (db_ ? sqlite3_errmsg(db_.get()) : "out of memory"));
}

}  // namespace xxj
