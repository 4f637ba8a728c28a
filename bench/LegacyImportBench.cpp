// The legacy engine on a quota database of realistic size, against the
// floor: the same final price table reached by hand-written SQLite
// statements in one transaction, the package entry read the same way.
//
//   cmake -S . -B build-bench -DXXJ_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//   cmake --build build-bench --target bench_LegacyImportBench
//   build-bench/bench_LegacyImportBench
//
// The first argument is the number of materials N: the database holds N
// materials with five years of prices (5N TXXJ rows), the package the prices
// of every material from November 2018 to March 2019 (2N rows). The second
// is the engine that reaches the database: 0 the SQLite library, as the
// Linux installer does, 1 ODBC with the SQLite driver, as the Windows build
// reaches a SQLite file.
//
// Counters: floor_ratio_cpu (engine over floor, processor time of this
// process), floor_ratio (the same, wall clock), us_per_row_cpu (engine
// processor time per package row), engine_cpu_ms, floor_cpu_ms.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "BenchSupport.h"
#include "filedb/MemStream.h"
#include "import/LegacyDatabaseImport.h"
#include "package/Adtg.h"
#include "package/Dataset.h"
#include "package/LoadedPackage.h"
#include "package/uVelFile.h"
#include "platform/Machine.h"
#include "platform/NewLegacyDatabase.h"
#include "platform/SqliteDatabase.h"
#include "platform/odbc/OdbcDatabase.h"
#include "support/base/TextEncoding.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kLibraryId = 102013;
constexpr int32_t kStartDay = 43405;  // 2018-11-01
constexpr int32_t kEndDay = 43555;    // 2019-03-31
const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                               "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : "?";
    sqlite3_free(error);
    throw std::runtime_error(message + " in " + sql.substr(0, 200));
  }
}

struct Database {
  sqlite3* db = nullptr;
  explicit Database(const fs::path& file) {
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK)
      throw std::runtime_error("cannot open " + file.string());
  }
  ~Database() { sqlite3_close_v2(db); }
};

std::string Code(int i) {
  char code[16];
  std::snprintf(code, sizeof code, "%c%06d", i % 3 == 0 ? 'a' : 'A', i);  // some in lower case
  return code;
}

// The pristine database, the package and the installation of one size.
// A database and a package in a folder of their own, removed with the scenario.
struct Scenario {
  Scenario() = default;
  ~Scenario() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  Scenario(const Scenario&) = delete;
  Scenario& operator=(const Scenario&) = delete;

  const std::unique_ptr<xxj::Machine> machine = xxj::NewDefaultMachine();
  fs::path folder;
  fs::path pristine;
  fs::path target;
  std::string installFolder;  // Windows path
  std::string package;        // Windows path
  int packageRows = 0;
};

void WriteDatabase(const fs::path& file, int materials) {
  xxj::NewLegacyDatabase(file.string(), kLibraryId).Finish();
  Database d(file);
  Exec(d.db, "BEGIN");
  sqlite3_stmt* material = nullptr;
  sqlite3_prepare_v2(d.db, "INSERT INTO TGLJZM VALUES (?, ?, 'steel bar', 'HRB400', 't', 2, 4000)",
                     -1, &material, nullptr);
  for (int i = 1; i <= materials; ++i) {
    const std::string code = Code(i);
    sqlite3_bind_int(material, 1, i);
    sqlite3_bind_text(material, 2, code.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(material);
    sqlite3_reset(material);
  }
  sqlite3_finalize(material);
  // Five years of prices; 2019 exists for half the materials, so the
  // package both updates and inserts.
  Exec(d.db,
       "INSERT INTO TXXJ (id, year, JAN, FEB, MAR, APR, MAY, JUN, JUL, AUG, SEP, OCT, NOV, DEC) "
       "SELECT id, y, id % 97, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 FROM TGLJZM, "
       "(SELECT 2015 AS y UNION ALL SELECT 2016 UNION ALL SELECT 2017 UNION ALL SELECT 2018 "
       "UNION ALL SELECT 2019) WHERE y < 2019 OR id % 2 = 0 OR y = 2014;"
       "INSERT INTO TXXJ (id, year) SELECT id, 2014 FROM TGLJZM WHERE id % 2 = 1;");
  Exec(d.db, "COMMIT");
}

void WritePackage(xxj::Machine& machine, const std::string& windowsPath, int materials) {
  xxj::Dataset prices;
  auto& year = prices.AddField("Year", xxj::FieldKind::Integer);
  auto& code = prices.AddField("ZMBH", xxj::FieldKind::Text, 50);
  auto& dekId = prices.AddField("DekID", xxj::FieldKind::Integer);
  auto& name = prices.AddField("ZMMC", xxj::FieldKind::Text, 250);
  auto& spec = prices.AddField("GG", xxj::FieldKind::Text, 250);
  auto& unit = prices.AddField("DW", xxj::FieldKind::Text, 50);
  auto& kind = prices.AddField("LX", xxj::FieldKind::Integer);
  auto& quota = prices.AddField("DEDJ", xxj::FieldKind::Currency);
  std::vector<xxj::DatasetField*> months;
  for (const char* m : kMonths) months.push_back(&prices.AddField(m, xxj::FieldKind::Double));
  for (int i = 1; i <= materials; ++i) {
    for (int y : {2018, 2019}) {
      year.AppendInt(y);
      const std::string c = Code(i);
      code.AppendText(std::u16string(c.begin(), c.end()));
      dekId.AppendInt(kLibraryId);
      name.AppendText(u"螺纹钢筋");
      spec.AppendText(u"HRB400");
      unit.AppendText(u"t");
      kind.AppendInt(2);
      quota.AppendInt(40000000);
      for (int m = 0; m < 12; ++m) {
        const bool inPeriod = y == 2018 ? m >= 10 : m <= 2;
        if (inPeriod && (i + m) % 11 != 0)
          months[m]->AppendDouble(1000 + i % 500 + m * 0.25);
        else
          months[m]->AppendNull();
      }
      prices.CommitRecord();
    }
  }
  const std::string bytes = xxj::WriteAdtg(prices, "TXXJ");
  xxj::TXxjFile file(machine, windowsPath, xxj::kCreatePackage);
  file.Header().SetName("bench");
  file.Header().SetLibraryId(kLibraryId);
  file.Header().SetStartDate(kStartDay);
  file.Header().SetEndDate(kEndDay);
  file.SaveHeader();
  xxj::TMemStream content;
  content.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  file.AddEntry(content, "TXXJ", true);
}

const Scenario& ScenarioOf(int materials) {
  static std::map<int, std::unique_ptr<Scenario>> scenarios;
  auto& slot = scenarios[materials];
  if (slot) return *slot;
  slot = std::make_unique<Scenario>();
  Scenario& s = *slot;
  s.folder = fs::temp_directory_path() /
             ("xxj-legacy-bench-" + std::to_string(getpid()) + "-" + std::to_string(materials));
  fs::create_directories(s.folder / "install" / "db");
  s.pristine = s.folder / "pristine.mdb";
  s.target = s.folder / "install" / "db" / "quota.mdb";
  xxj::Machine& machine = *s.machine;
  s.installFolder = machine.FromUnixPath((s.folder / "install").string()) + "\\";
  s.package = machine.FromUnixPath((s.folder / "prices.xxj").string());
  std::FILE* ini = std::fopen((s.folder / "install" / "DekSetUp.ini").c_str(), "wb");
  std::fputs("[quota]\r\nSource=db\\quota.mdb\r\n", ini);
  std::fclose(ini);
  WriteDatabase(s.pristine, materials);
  WritePackage(machine, s.package, materials);
  s.packageRows = 2 * materials;
  return s;
}

void Restore(const Scenario& s) {
  fs::copy_file(s.pristine, s.target, fs::copy_options::overwrite_existing);
}

// The benchmark has no progress window to tell.
class IgnoredStatus : public xxj::StatusLine {
 public:
  void AppendStatus(const std::string&, bool) override {}
};

void RunEngine(const Scenario& s, const xxj::SqlEngine& engine) {
  IgnoredStatus status;
  xxj::TLegacyDatabaseImport dm(*s.machine, nullptr, status, engine);
  dm.Settings.StartDate = kStartDay;
  dm.Settings.EndDate = kEndDay;
  dm.Settings.PackageLibraryId = kLibraryId;
  xxj::TLoadedPackage package(*s.machine, s.package);
  xxj::ReportLines report;
  xxj::LibraryOutcomes outcomes;
  dm.ImportIntoLegacyInstall(package, s.installFolder, report, "Zenvo2006", outcomes);
  if (report.size() != 2) throw std::runtime_error("the engine did not import the database");
}

// The best hand-written route to the same table: the package rows bound as
// numbers into an indexed temporary table, then one UPDATE ... FROM and one
// INSERT per year, all in one transaction.
void RunFloor(const Scenario& s) {
  xxj::TXxjFile package(*s.machine, s.package, xxj::kOpenReadShared);
  xxj::Dataset prices;
  package.LoadEntry("txxj", prices);
  prices.Sort("ZMBH");
  Database d(s.target);
  Exec(d.db,
       "BEGIN IMMEDIATE; DROP TABLE IF EXISTS TIMPXXJTMP;"
       "CREATE TABLE TIMPXXJTMP (ZMBH TEXT, ZMMC TEXT, GG TEXT, DW TEXT, LX INTEGER, DEDJ REAL, "
       "YEAR INTEGER, JAN REAL, FEB REAL, MAR REAL, APR REAL, MAY REAL, JUN REAL, JUL REAL, "
       "AUG REAL, SEP REAL, OCT REAL, NOV REAL, DEC REAL)");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(d.db, "INSERT INTO TIMPXXJTMP VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                     -1, &insert, nullptr);
  // Fields are looked up once: a lookup by name scans the field list.
  std::vector<const xxj::DatasetField*> textFields;
  for (const char* name : {"ZMBH", "ZMMC", "GG", "DW"})
    textFields.push_back(&prices.FieldByName(name));
  const xxj::DatasetField& codeField = *textFields[0];
  const xxj::DatasetField& yearField = prices.FieldByName("YEAR");
  const xxj::DatasetField& kindField = prices.FieldByName("LX");
  const xxj::DatasetField& basePriceField = prices.FieldByName("DEDJ");
  std::vector<const xxj::DatasetField*> monthFields;
  for (const char* m : kMonths) monthFields.push_back(&prices.FieldByName(m));
  std::string previousCode;
  int previousYear = 0;
  for (prices.First(); !prices.Eof(); prices.Next()) {
    const std::string code = xxj::UpperAscii(codeField.AsString());
    const int year = yearField.AsInteger();
    if (code == previousCode && year == previousYear) continue;
    previousCode = code;
    previousYear = year;
    for (int i = 0; i < 4; ++i) {
      const std::string text = textFields[i]->AsString();
      sqlite3_bind_text(insert, i + 1, text.data(), static_cast<int>(text.size()),
                        SQLITE_TRANSIENT);
    }
    sqlite3_bind_int(insert, 5, kindField.AsInteger());
    sqlite3_bind_double(insert, 6, basePriceField.AsFloat());
    sqlite3_bind_int(insert, 7, year);
    for (int m = 0; m < 12; ++m) {
      if (monthFields[m]->IsNull())
        sqlite3_bind_null(insert, 8 + m);
      else
        sqlite3_bind_double(insert, 8 + m, monthFields[m]->AsFloat());
    }
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  for (const auto& [year, first, last] : {std::tuple{2018, 10, 11}, std::tuple{2019, 0, 2}}) {
    std::string set, columns, values;
    for (int m = first; m <= last; ++m) {
      const std::string c = kMonths[m];
      set += std::string(set.empty() ? "" : ",") + c + "=iif(t." + c + " is null or t." + c +
             "=0,j." + c + ",t." + c + ")";
      columns += "," + c;
      values += ",coalesce(t." + c + ",0)";
    }
    const std::string y = std::to_string(year);
    Exec(d.db, "UPDATE TXXJ AS j SET " + set +
                   " FROM TGLJZM AS g, TIMPXXJTMP AS t WHERE j.id = g.id AND g.zmbh = t.ZMBH "
                   "COLLATE NOCASE AND t.YEAR = " +
                   y + " AND j.year = " + y);
    Exec(d.db, "INSERT INTO TXXJ (id, year" + columns + ") SELECT g.id, " + y + values +
                   " FROM TGLJZM AS g JOIN TIMPXXJTMP AS t ON g.zmbh = t.ZMBH COLLATE NOCASE "
                   "AND t.YEAR = " +
                   y + " LEFT JOIN (SELECT id FROM TXXJ WHERE year = " + y +
                   ") AS j ON j.id = g.id WHERE j.id IS NULL");
  }
  Exec(d.db, "COMMIT");
}

std::string PriceTableDigest(const fs::path& file) {
  Database d(file);
  std::string digest;
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(d.db,
                     "SELECT count(*), total(id * 7 + year), total(JAN), total(FEB), total(MAR), "
                     "total(NOV), total(DEC), total(APR), sum(typeof(JAN) <> 'real') FROM TXXJ",
                     -1, &query, nullptr);
  sqlite3_step(query);
  for (int i = 0; i < sqlite3_column_count(query); ++i)
    digest += std::string(reinterpret_cast<const char*>(sqlite3_column_text(query, i))) + "|";
  sqlite3_finalize(query);
  return digest;
}

using xxj::bench::Measure;
using xxj::bench::Timing;

void MeasureLegacyImport(benchmark::State& state) {
  const Scenario& s = ScenarioOf(static_cast<int>(state.range(0)));
  const xxj::SqlEngine& sqlEngine = state.range(1) == 0 ? xxj::SqliteEngine() : xxj::OdbcEngine();
  // Both routes must reach the same table, or the ratio means nothing.
  Restore(s);
  RunFloor(s);
  const std::string floorTable = PriceTableDigest(s.target);
  Restore(s);
  RunEngine(s, sqlEngine);
  if (PriceTableDigest(s.target) != floorTable) {
    state.SkipWithError("the engine and the floor reach different price tables");
    return;
  }
  Timing engine, floor;
  for (auto _ : state) {
    Restore(s);
    const Timing e = Measure([&] { RunEngine(s, sqlEngine); });
    Restore(s);
    const Timing f = Measure([&] { RunFloor(s); });
    engine.wall += e.wall;
    engine.cpu += e.cpu;
    floor.wall += f.wall;
    floor.cpu += f.cpu;
    state.SetIterationTime(e.wall);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["floor_ratio_cpu"] = engine.cpu / floor.cpu;
  state.counters["floor_ratio"] = engine.wall / floor.wall;
  state.counters["us_per_row_cpu"] = engine.cpu / n / s.packageRows * 1e6;
  state.counters["engine_cpu_ms"] = engine.cpu / n * 1e3;
  state.counters["floor_cpu_ms"] = floor.cpu / n * 1e3;
}

// A failing run is reported, and the program goes on to remove its folders.
void BM_LegacyImport(benchmark::State& state) {
  try {
    MeasureLegacyImport(state);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}
BENCHMARK(BM_LegacyImport)
    ->Args({2000, 0})
    ->Args({20000, 0})
    ->Args({200000, 0})
    ->Args({2000, 1})
    ->Args({20000, 1})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
