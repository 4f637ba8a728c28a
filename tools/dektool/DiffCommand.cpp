// dektool diff OLD NEW: every price that differs between two quota libraries
// (.Dek), or between two legacy quota databases (SQLite), and the price rows
// only one of them has: what an import changed, read from a copy taken
// before it and the library after it. Exit status as diff's: 0 nothing
// differs, 1 something does, 2 trouble.

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "Command.h"
#include "import/LegacyDatabaseImport.h"
#include "platform/DatabaseFile.h"
#include "platform/Machine.h"
#include "platform/SqlReader.h"
#include "quota/DekProject.h"
#include "support/base/Errors.h"
#include "support/base/NumberText.h"
#include "support/base/TextEncoding.h"

namespace xxj::dektool {
namespace {

constexpr int kDiffers = 1;
constexpr int kTrouble = 2;

constexpr std::array<const char*, 13> kColumns = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL",
                                                  "AUG", "SEP", "OCT", "NOV", "DEC", "YAVG"};

// One price cell: a number, or empty (NULL in a legacy database).
struct Price {
  std::optional<double> value;
  bool operator==(const Price&) const = default;
  std::string Text() const { return value ? FloatToStr(*value) : "empty"; }
};
using Prices = std::array<Price, kColumns.size()>;

// Price rows by material code and year. A library may hold a key twice;
// the rows of a key pair up in stored order.
using Key = std::pair<std::string, int32_t>;
using PriceRows = std::map<Key, std::vector<Prices>>;

// The code a row's material number stands for; "#" + number when no
// material has it, so such rows still pair up by number.
std::string CodeOf(const std::map<int32_t, std::string>& codes, int32_t id) {
  const auto found = codes.find(id);
  return found != codes.end() ? found->second : "#" + std::to_string(id);
}

PriceRows LibraryPrices(Machine& machine, const std::string& path) {
  TDekProject project(machine, nullptr);
  // A table that does not read would show as rows removed.
  OpenWholeLibrary(project, path);
  std::map<int32_t, std::string> codes;
  for (const TCustomObject* item : project.GetTGLJZMs()->List())
    codes.emplace(item->GetIntValue(TDek_TGLJZM::ID), item->GetStrValue(TDek_TGLJZM::ZMBH));
  PriceRows rows;
  for (const TCustomObject* row : project.GetTXXJs()->List()) {
    Prices prices;
    for (size_t m = 0; m < prices.size(); ++m)
      prices[m].value = row->GetFloatValue(TDek_TXXJ::JAN + static_cast<int>(m));
    rows[{CodeOf(codes, row->GetIntValue(TDek_TXXJ::ID)), row->GetIntValue(TDek_TXXJ::YEAR)}]
        .push_back(prices);
  }
  return rows;
}

PriceRows LegacyPrices(Machine& machine, const std::string& path) {
  SqlReader database(machine, LegacyConnectionString(path));
  std::map<int32_t, std::string> codes;
  for (const std::vector<SqlField>& item : database.Rows("SELECT id, zmbh FROM TGLJZM"))
    if (item[0].number) codes.emplace(static_cast<int32_t>(*item[0].number), item[1].text);
  std::string select = "SELECT id, year";
  for (const char* column : kColumns) select += std::string(", ") + column;
  PriceRows rows;
  // Rows of one material and year keep the order they were stored in; Jet
  // has no row number to sort them by.
  select += " FROM TXXJ";
  if (database.Dialect() == SqlDialect::Sqlite) select += " ORDER BY rowid";
  for (const std::vector<SqlField>& row : database.Rows(select)) {
    Prices prices;
    for (size_t m = 0; m < prices.size(); ++m) prices[m].value = row[2 + m].number;
    const auto id = static_cast<int32_t>(row[0].number.value_or(0));
    rows[{CodeOf(codes, id), static_cast<int32_t>(row[1].number.value_or(0))}].push_back(prices);
  }
  return rows;
}

bool IsLegacyDatabase(Machine& machine, const std::string& path) {
  return DatabaseFileKindOf(machine, path) != DatabaseFileKind::Other;
}

// "~ CODE YEAR MONTH OLD NEW" for each price of a row pair that differs;
// returns whether one did.
bool PrintChangedPrices(const Key& key, const Prices& old, const Prices& now, std::ostream& out) {
  bool changed = false;
  for (size_t m = 0; m < kColumns.size(); ++m) {
    if (old[m] == now[m]) continue;
    out << "~ " << Utf8FromGbk(key.first) << ' ' << key.second << ' ' << kColumns[m] << ' '
        << old[m].Text() << ' ' << now[m].Text() << "\n";
    changed = true;
  }
  return changed;
}

// "+" or "-", the key and the row's prices that are not 0.
void PrintRow(char sign, const Key& key, const Prices& prices, std::ostream& out) {
  out << sign << ' ' << Utf8FromGbk(key.first) << ' ' << key.second;
  for (size_t m = 0; m < prices.size(); ++m)
    if (prices[m].value.value_or(0) != 0) out << ' ' << kColumns[m] << '=' << prices[m].Text();
  out << "\n";
}

// Writes the differences in key order; returns whether there were any.
bool PrintDifferences(const PriceRows& before, const PriceRows& after, std::ostream& out) {
  static const std::vector<Prices> kNone;
  std::map<Key, std::pair<const std::vector<Prices>*, const std::vector<Prices>*>> keys;
  for (const auto& [key, rows] : before) keys[key] = {&rows, &kNone};
  for (const auto& [key, rows] : after) {
    auto [entry, added] = keys.try_emplace(key, &kNone, &rows);
    if (!added) entry->second.second = &rows;
  }
  bool differs = false;
  for (const auto& [key, sides] : keys) {
    const std::vector<Prices>& old = *sides.first;
    const std::vector<Prices>& now = *sides.second;
    for (size_t i = 0; i < std::max(old.size(), now.size()); ++i) {
      if (i < old.size() && i < now.size()) {
        differs |= PrintChangedPrices(key, old[i], now[i], out);
      } else {
        PrintRow(i < old.size() ? '-' : '+', key, i < old.size() ? old[i] : now[i], out);
        differs = true;
      }
    }
  }
  return differs;
}

int RunDiff(Machine& machine, const std::vector<std::string>& args, std::ostream& out,
            std::ostream& err) {
  std::array<PriceRows, 2> sides;
  std::array<bool, 2> legacy{};
  for (size_t i = 0; i < 2; ++i) {
    const std::string path = MachinePath(machine, args[i]);
    try {
      if (!machine.FileExists(path)) {
        err << "dektool: " << args[i] << ": no such file\n";
        return kTrouble;
      }
      legacy[i] = IsLegacyDatabase(machine, path);
      sides[i] = legacy[i] ? LegacyPrices(machine, path) : LibraryPrices(machine, path);
    } catch (const Exception& e) {
      err << "dektool: " << args[i] << ": " << Utf8FromGbk(NamedAsGiven(e.Message())) << "\n";
      return kTrouble;
    }
  }
  if (legacy[0] != legacy[1]) {
    err << "dektool: " << args[legacy[0] ? 0 : 1] << " is a legacy database and "
        << args[legacy[0] ? 1 : 0] << " a quota library: their prices do not compare\n";
    return kTrouble;
  }
  return PrintDifferences(sides[0], sides[1], out) ? kDiffers : kOk;
}

CommandAction DefineDiff(CLI::App& command) {
  return WithArguments(command,
                       {
                           {"OLD", "a quota library or a legacy database"},
                           {"NEW", "one of the same kind"},
                       },
                       &RunDiff);
}

const CommandRegistration registration(
    {"diff",
     "every price that differs between two quota libraries or\n"
     "two legacy databases (\"~ CODE YEAR MONTH OLD NEW\"), and\n"
     "rows only NEW has (\"+ CODE YEAR ...\") or only OLD has\n"
     "(\"- CODE YEAR ...\"); exit 0 same, 1 different, 2 trouble",
     &DefineDiff});

}  // namespace
}  // namespace xxj::dektool
