// The demo's two packages, one in each price layout, and the INI text an
// installer carries with them.

#include <cmath>
#include <map>
#include <variant>

#include "Demo.h"
#include "filedb/MemStream.h"
#include "package/Adtg.h"
#include "package/Dataset.h"
#include "package/EntryCsv.h"
#include "package/uVelFile.h"
#include "platform/Machine.h"
#include "support/base/DayNumber.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "support/services/FileRoutines.h"

namespace xxj::xxjdemo {
namespace {

using Value = std::variant<int64_t, double, std::string>;  // texts GBK
using Row = std::map<std::string, Value>;                  // by column name

// One entry's dataset; a column a row does not name is NULL.
class Entry {
 public:
  // One field is made per column spec, in the order given, and records are appended field by field
  // in that order.
  explicit Entry(const std::vector<ColumnSpec>& columns) {
    for (const ColumnSpec& c : columns) dataset_.AddField(c.name, c.kind, c.size);
  }
  void Add(const Row& row) {
    // Every key is checked before anything is appended, so a row with an unknown column throws
    // without leaving a partial record.
    for (const auto& cell : row)
      if (!dataset_.HasField(cell.first)) throw Exception("no column " + cell.first);
    for (int i = 0; i < dataset_.FieldCount(); ++i) {
      DatasetField& field = dataset_.Fields(i);
      const auto cell = row.find(field.FieldName());
      if (cell == row.end()) {
        field.AppendNull();
      } else if (const auto* text = std::get_if<std::string>(&cell->second)) {
        field.AppendText(Utf16FromGbk(*text));
      } else if (field.Kind() == FieldKind::Currency) {
        // Currency is stored as an integer in ten-thousandths: 4100.5 becomes 41005000.
        field.AppendInt(std::llround(Number(cell->second) * 10000));
      } else if (field.Kind() == FieldKind::Double || field.Kind() == FieldKind::DateTime) {
        field.AppendDouble(Number(cell->second));
      } else {
        // Other number kinds are cast to an integer, which truncates toward zero.
        field.AppendInt(static_cast<int64_t>(Number(cell->second)));
      }
    }
    // Each Add commits exactly one record, with NULL in every column the row does not name.
    dataset_.CommitRecord();
  }
  std::string Bytes(const std::string& table) const { return WriteAdtg(dataset_, table); }

 private:
  // Only reached for cells that are not text; an integer cell is widened to double.
  static double Number(const Value& v) {
    if (const auto* i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
    return std::get<double>(v);
  }
  Dataset dataset_;
};

// Unknown entry names throw; a known one returns the library's own column list by reference.
const std::vector<ColumnSpec>& Columns(const char* entry) {
  const std::vector<ColumnSpec>* columns = KnownEntryColumns(entry);
  if (!columns) throw Exception(std::string("no columns known for entry ") + entry);
  return *columns;
}

struct PackageSpec {
  std::string fileName;  // UTF-8
  std::string name;      // GBK
  std::string remark;    // GBK
  int startYear, startMonth, endYear, endMonth;
};

// Dates are day numbers of the first of a month, so a package's end date is the first day of its
// last month.
int32_t MonthStart(int year, int month) {
  return static_cast<int32_t>(DayNumber(year, month, 1));
}

// The materials the package describes: the same entry in both layouts.
std::string MaterialEntry(const std::vector<Material>& materials) {
  // Every key here must be a column of the known TGLJZM layout, or Add throws.
  Entry entry(Columns("TGLJZM"));
  for (const Material& m : materials)
    entry.Add({{"DekID", int64_t{kLegacyLibraryId}},
               {"ID", int64_t{m.id}},
               {"ZMBH", m.code},
               {"zmmc", m.name},
               {"gg", m.spec},
               {"lx", int64_t{m.kind}},
               {"dw", m.unit},
               {"DEDJ", m.quotaPrice}});
  return entry.Bytes("TGLJZM");
}

std::string WritePackage(Machine& machine, const std::string& folder, const PackageSpec& spec,
                         const std::vector<std::pair<std::string, std::string>>& entries) {
  // The file name is UTF-8 in the spec and converted to GBK, like the other machine paths.
  const std::string path = WithTrailingBackslash(folder) + GbkFromUtf8(spec.fileName);
  TXxjFile file(machine, path, kCreatePackage);
  PackageHeader& header = file.Header();
  header.SetName(spec.name);
  header.SetRemark(spec.remark);
  header.SetLibraryId(kLegacyLibraryId);
  header.SetStartDate(MonthStart(spec.startYear, spec.startMonth));
  header.SetEndDate(MonthStart(spec.endYear, spec.endMonth));
  file.SaveHeader();
  for (const auto& [name, bytes] : entries) {
    TMemStream content;
    // Each entry's bytes are copied into a memory stream because AddEntry takes a stream.
    content.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    file.AddEntry(content, name, true);
  }
  return path;
}

// September and October 2026, one row per material and year with the
// months as columns.
std::string MonthlyPackage(Machine& machine, const std::string& folder, int count) {
  // Two thirds of the materials: 3000 give 2000.
  const std::vector<Material> materials = Catalogue(0, count * 2 / 3);
  Entry prices(Columns("TXXJ"));
  static const char* const kMonthColumns[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (const Material& m : materials) {
    Row row = {
        {"Year", int64_t{2026}}, {"ZMBH", m.code},       {"DekID", int64_t{kLegacyLibraryId}},
        {"ZMMC", m.name},        {"DW", m.unit},         {"LX", int64_t{m.kind}},
        {"GG", m.spec},          {"DEDJ", m.quotaPrice}, {"ID", int64_t{m.id}}};
    for (int month = 9; month <= 10; ++month)
      row[kMonthColumns[month - 1]] = std::round(MarketPrice(m, 2026, month) * 102) / 100;
    prices.Add(row);
  }
  return WritePackage(machine, folder,
                      {"深圳市2026年9-10月信息价.xxj", Gbk("深圳市2026年9-10月信息价"),
                       Gbk("深圳市建设工程材料信息价 2026年9月、10月（按月）"), 2026, 9, 2026, 10},
                      {{"TGLJZM", MaterialEntry(materials)},
                       {"TGLJLX", Entry(Columns("TGLJLX")).Bytes("TGLJLX")},
                       {"TGLZMGC", Entry(Columns("TGLZMGC")).Bytes("TGLZMGC")},
                       {"TXXJ", prices.Bytes("TXXJ")}});
}

// November 2026, one price per material valid for the whole period; one
// code no library has, which the import passes over.
std::string SinglePricePackage(Machine& machine, const std::string& folder, int count) {
  // Half of the materials, so 3000 give 1500.
  std::vector<Material> materials = Catalogue(0, count / 2);
  // Index 9000 lies past the 3000 materials the main libraries hold, with the code "1001001"; its
  // id continues after the others, 1501 for 3000 materials.
  Material unknown = Catalogue(9000, 1)[0];
  unknown.id = static_cast<int>(materials.size()) + 1;
  materials.push_back(unknown);
  // The columns of this layout are spelled out here instead of taken from KnownEntryColumns; ZMBH
  // and GLJBH both receive the code.
  Entry prices({{"ZMBH", FieldKind::Text, 50},
                {"GLJBH", FieldKind::Text, 50},
                {"GLJMC", FieldKind::Text, 250},
                {"GG", FieldKind::Text, 255},
                {"DW", FieldKind::Text, 50},
                {"GLLX", FieldKind::Integer, 0},
                {"DEDJ", FieldKind::Currency, 0},
                {"XXDJ", FieldKind::Currency, 0}});
  for (const Material& m : materials)
    prices.Add({{"ZMBH", m.code},
                {"GLJBH", m.code},
                {"GLJMC", m.name},
                {"GG", m.spec},
                {"DW", m.unit},
                {"GLLX", int64_t{m.kind}},
                {"DEDJ", m.quotaPrice},
                {"XXDJ", std::round(MarketPrice(m, 2026, 11) * 1.05 * 100) / 100}});
  return WritePackage(machine, folder,
                      {"深圳市2026年11月信息价.xxj", Gbk("深圳市2026年11月信息价"),
                       Gbk("深圳市建设工程材料信息价 2026年11月（综合价）"), 2026, 11, 2026, 11},
                      {{"TGLJZM", MaterialEntry(materials)},
                       {"TGLJLX", Entry(Columns("TGLJLX")).Bytes("TGLJLX")},
                       {"TGLZMGC", Entry(Columns("TGLZMGC")).Bytes("TGLZMGC")},
                       {"txxj", prices.Bytes("txxj")}});
}

std::string IniText(Machine& machine, const std::string& folder) {
  // The INI goes straight into the folder, outside any package.
  const std::string path = WithTrailingBackslash(folder) + "2006ExeRegPath.ini";
  WriteMachineFile(machine, path,
                   Gbk("[ExeRegPath]\r\n"
                       "ExeRegPath= \\SOFTWARE\\Velmora\\ZKPM2006_SZ\\\r\n"
                       "ExeRegPath12= \\SOFTWARE\\Velmora\\ZKPM2012_SZ\\\r\n"
                       "ExeRegPath13= \\SOFTWARE\\Velmora\\ZKPM2013_SZ\\\r\n"
                       "ExeRegPath16= \\SOFTWARE\\Velmora\\ZKPM2016_SZ\\\r\n"
                       "ExeRegPath163V1= \\SOFTWARE\\Velmora\\ZKPM2016_SZ3V1\\\r\n"
                       "ExeRegPath1SZHD= \\SOFTWARE\\Velmora\\ZKPM2016_SZHD\\\r\n"
                       "Remark= 本程序导入深圳市2026年9月至11月的建设工程材料信息价。||"
                       "导入前请关闭计价软件；导入后请在计价软件中重新载入定额库。\r\n"));
  return path;
}

}  // namespace

// The folder is made first; the paths come back as the monthly package, the single-price package
// and then the INI.
std::vector<std::string> MakePackages(Machine& machine, const std::string& folder, int materials) {
  machine.ForceDirectories(folder);
  return {MonthlyPackage(machine, folder, materials),
          SinglePricePackage(machine, folder, materials), IniText(machine, folder)};
}

}  // namespace xxj::xxjdemo
