/*
 * Reads back what an installer run produced: prices from quota libraries through TDekProject, from
 * legacy databases through SQL and from packages through TXxjFile datasets, plus the report text
 * expected for the demo machine. Each reader opens its source anew on every call and keeps nothing
 * between calls. Library readers return an empty vector when a price is missing, while package
 * readers throw.
 */
#include "installer/InstallerChecks.h"

#include <sstream>
#include <stdexcept>

#include "package/Dataset.h"
#include "package/uVelFile.h"
#include "quota/DekProject.h"
#include "support/base/TextEncoding.h"
#include "testutil/SqliteFile.h"
#include "xxjdemo/machine/Demo.h"

namespace xxj::testing {

namespace fs = std::filesystem;

namespace {

// Splits a '|'-separated row into doubles and drops a trailing newline: 1.5|2|3 followed by a
// newline gives {1.5, 2, 3}; an empty row gives an empty vector, and stod throws on a non-numeric
// field.
std::vector<double> Numbers(const std::string& row) {
  std::vector<double> numbers;
  std::stringstream in(row);
  std::string field;
  while (std::getline(in, field, '|')) {
    if (!field.empty() && field.back() == '\n') field.pop_back();
    numbers.push_back(std::stod(field));
  }
  return numbers;
}

}  // namespace

std::vector<double> DekPrices2026(Machine& machine, const std::string& libraryMachinePath,
                                  const std::string& code) {
  TDekProject project(machine, nullptr);
  project.Open(libraryMachinePath);
  // A missing code gives an empty result; otherwise the TXXJ rows are scanned, and the first with
  // this id and year 2026 is returned.
  const TDek_TGLJZM* item = project.FindItemByCode(code);
  if (item == nullptr) return {};
  const int32_t id = item->GetIntValue(TDek_TGLJZM::ID);
  for (const TCustomObject* row : project.GetTXXJs()->List()) {
    if (row->GetIntValue(TDek_TXXJ::ID) == id && row->GetIntValue(TDek_TXXJ::YEAR) == 2026)
      return {row->GetFloatValue(TDek_TXXJ::SEP), row->GetFloatValue(TDek_TXXJ::OCT),
              row->GetFloatValue(TDek_TXXJ::NOV)};
  }
  return {};
}

std::vector<double> LegacyPrices2026(const fs::path& database, int materialId) {
  return Numbers(QuerySql(database, "SELECT SEP, OCT, NOV FROM TXXJ WHERE id=" +
                                        std::to_string(materialId) + " AND year=2026"));
}

double MonthlyPackagePrice(Machine& machine, const std::string& packageMachinePath,
                           const std::string& code, int month) {
  // month counts from 1: month 9 reads kMonths[8], the Sep column.
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The first TXXJ row whose ZMBH equals code gives the price; if there is no such row, the call
  // throws.
  TXxjFile package(machine, packageMachinePath, kOpenReadShared);
  Dataset prices;
  package.LoadEntry("TXXJ", prices);
  for (prices.First(); !prices.Eof(); prices.Next())
    if (prices.FieldByName("ZMBH").AsString() == code)
      return prices.FieldByName(kMonths[month - 1]).AsFloat();
  throw std::runtime_error("no price of " + code);
}

double SinglePackagePrice(Machine& machine, const std::string& packageMachinePath,
                          const std::string& code) {
  TXxjFile package(machine, packageMachinePath, kOpenReadShared);
  Dataset prices;
  package.LoadEntry("txxj", prices);
  // Single-price packages keep the code in GLJBH and the price in XXDJ.
  for (prices.First(); !prices.Eof(); prices.Next())
    if (prices.FieldByName("GLJBH").AsString() == code) return prices.FieldByName("XXDJ").AsFloat();
  throw std::runtime_error("no price of " + code);
}

std::string DemoLibraryListing(Machine& machine) {
  std::string listing;
  // The pattern is the 2016 folder in GBK plus *.Dek; the names come back in UTF-8, each followed
  // by ';', in FindFiles order.
  for (const FindData& found : machine.FindFiles(GbkFromUtf8(xxjdemo::k2016Libraries) + "*.Dek"))
    listing += Utf8FromGbk(found.name) + ";";
  return listing;
}

std::string DemoPackageReport(const std::string& remark, bool first,
                              const std::string& libraryListing) {
  // The text is built in UTF-8 and converted to GBK at the end; every report but the first starts
  // with a CRLF that separates it from the one before.
  return Gbk((first ? "" : "\r\n") + std::string("导入：") + remark + "\r\n" + "导入2006版路径“" +
             xxjdemo::k2006Folder + "”下的定额库:\r\n\r\n   深圳市建筑工程消耗量定额2003.mdb\r\n" +
             "2016版路径“" + xxjdemo::k2016Libraries + "”下的定额库:\r\n" + libraryListing +
             "\r\n" + "2013版路径“" + xxjdemo::k2013Folder + "”下相应定额库\r\n");
}

}  // namespace xxj::testing
