/*
 * Converts between CSV text and Dataset. ParseCsv splits UTF-8 text into records of cells, noting
 * which cells were quoted and the line each record starts on. DatasetFromCsv takes the first
 * record as the header and resolves each column's kind from a ":type" suffix or from the built-in
 * column table of the named entry. It then appends every later record cell by cell and commits it.
 * CsvFromDataset writes the reverse, texts converted from UTF-16 to UTF-8, and errors carry the
 * source name and line.
 */
#include "package/EntryCsv.h"

#include <cstdio>
#include <map>

#include "support/base/DayNumber.h"
#include "support/base/Errors.h"
#include "support/base/NumberText.h"
#include "support/base/TextEncoding.h"

namespace xxj {
namespace {

[[noreturn]] void CsvError(std::string_view source, int line, const std::string& what) {
  // Builds messages of the form "source:line: what", with the source name converted from UTF-8 to
  // GBK.
  throw Exception(GbkFromUtf8(source) + ":" + std::to_string(line) + ": " + what);
}

ColumnSpec Int(const char* name) {
  return {name, FieldKind::Integer, 0};
}
ColumnSpec Cur(const char* name) {
  return {name, FieldKind::Currency, 0};
}
ColumnSpec Dbl(const std::string& name) {
  return {name, FieldKind::Double, 0};
}
ColumnSpec Date(const char* name) {
  return {name, FieldKind::DateTime, 0};
}
ColumnSpec Text(const std::string& name, uint32_t n) {
  return {name, FieldKind::Text, n};
}
ColumnSpec Memo(const std::string& name) {
  return {name, FieldKind::Memo, 0};
}

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Column list shared by TGLZMGC and TXXJ_NEWVER, each of which puts its own ID column in front of
// it.
std::vector<ColumnSpec> GlzmgcFromCode() {
  return {Text("ZMBH", 20),
          Text("ZMMC", 100),
          Int("GLLX"),
          Text("DW", 20),
          Text("GG", 250),
          Cur("DEDJ"),
          Memo("GLJFLs"),
          Memo("DEKIDs"),
          Int("Sequence"),
          Int("ZJH"),
          Text("LatestXXJPhase", 50),
          Int("isDekZM"),
          Int("isJGKZM"),
          Int("YGZGLJFL"),
          Cur("TZXS")};
}

std::map<std::string, std::vector<ColumnSpec>> BuildEntryTables() {
  // Keys are upper case because KnownEntryColumns upper-cases the entry name before the lookup.
  std::map<std::string, std::vector<ColumnSpec>> tables;
  tables["TGLJZM"] = {Int("DekID"),         Int("ID"),          Text("ZMBH", 50), Text("zmmc", 250),
                      Text("zmmc_sx", 100), Text("gg", 255),    Int("lx"),        Int("zjh"),
                      Text("dw", 50),       Int("scbh"),        Int("scxs"),      Int("sftc"),
                      Int("xssx"),          Date("jlrq"),       Int("fyfl"),      Int("kzbz"),
                      Int("lxbz"),          Text("zjqxz", 255), Int("wasteRate"), Int("sclb"),
                      Cur("DEDJ"),          Int("gyj"),         Int("ysj"),       Int("jsj"),
                      Int("gsj"),           Cur("TZXS")};
  tables["TGLJLX"] = {Int("LXID"), Int("ZMID")};
  std::vector<ColumnSpec> glzmgc = {Int("ID")};
  for (ColumnSpec& c : GlzmgcFromCode()) glzmgc.push_back(c);
  tables["TGLZMGC"] = glzmgc;
  std::vector<ColumnSpec> txxj = {
      Int("Year"), Text("ZMBH", 50), Int("DekID"), Text("ZMMC", 250), Text("DW", 50),
      Int("LX"),   Text("GG", 255),  Cur("DEDJ"),  Int("ID"),         Memo("GLJFLs")};
  // Adds twelve Double columns named after the months, then twelve more with the "_SH" suffix.
  for (const char* m : kMonths) txxj.push_back(Dbl(m));
  for (const char* m : kMonths) txxj.push_back(Dbl(std::string(m) + "_SH"));
  txxj.push_back(Int("Yavg"));
  txxj.push_back(Cur("TZXS"));
  tables["TXXJ"] = txxj;
  tables["TGLJFL_NEWVER"] = {Int("ID"),       Int("PID"),   Text("ZJMC", 200),
                             Int("Sequence"), Memo("ZJSM"), Memo("CalExprRemark")};
  tables["TGLJZM_RELATEZMBH"] = {Int("ID"),
                                 Int("DekID"),
                                 Text("RelateZMBH", 50),
                                 Text("RelateZMMC", 250),
                                 Text("RelateDW", 50),
                                 Text("RelateGG", 255),
                                 Cur("RelateDEDJ"),
                                 Cur("RelateDWXS"),
                                 Text("DW", 50)};
  std::vector<ColumnSpec> newVer = {Int("a.ID")};
  for (ColumnSpec& c : GlzmgcFromCode()) newVer.push_back(c);
  newVer.push_back(Int("RegionID"));
  newVer.push_back(Int("b.ID"));
  // Adds 36 columns: DJ1..DJ12 and DJ_SH1..DJ_SH12 as text(50), then DJ1Remark..DJ12Remark as
  // memo.
  for (int i = 1; i <= 12; ++i) newVer.push_back(Text("DJ" + std::to_string(i), 50));
  for (int i = 1; i <= 12; ++i) newVer.push_back(Text("DJ_SH" + std::to_string(i), 50));
  for (int i = 1; i <= 12; ++i) newVer.push_back(Memo("DJ" + std::to_string(i) + "Remark"));
  tables["TXXJ_NEWVER"] = newVer;
  return tables;
}

// Accepts optional spaces around a signed decimal with up to four decimals. For example, "-12.5"
// gives whole 12 and fraction 5, scaled to 5000, then 125000, and finally -125000. "5." is
// accepted, while ".", "-" and "" are rejected.
bool ParseCurrency(std::string_view text, int64_t& value) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t whole = 0;
  int digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    // Stops before whole*10000 plus a four-decimal fraction could overflow int64_t.
    if (whole > (INT64_MAX / 10000 - 9) / 10) return false;
    whole = whole * 10 + (text[i] - '0');
  }
  int64_t fraction = 0;
  int decimals = 0;
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++decimals) {
      if (decimals == 4) return false;  // money has four decimals; more would be lost
      fraction = fraction * 10 + (text[i] - '0');
    }
  }
  while (i < text.size() && text[i] == ' ') ++i;
  if (i != text.size() || digits + decimals == 0) return false;
  for (int d = decimals; d < 4; ++d) fraction *= 10;
  value = whole * 10000 + fraction;
  if (negative) value = -value;
  return true;
}

bool ParseDate(std::string_view text, double& dayNumber) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, used = 0;
  const std::string t(text);
  // %n is not counted in the result, so a date alone yields 3 and a full timestamp yields 6; a
  // partial time such as "2020-01-02 03" yields 4 and is rejected. The second %n is reached only
  // after a complete time.
  const int fields =
      std::sscanf(t.c_str(), "%4d-%2d-%2d%n %2d:%2d:%2d%n", &y, &mo, &d, &used, &h, &mi, &s, &used);
  if (fields != 3 && fields != 6) return false;
  // used must cover the whole text, so any trailing characters reject the value.
  if (static_cast<size_t>(used) != t.size()) return false;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59) return false;
  // The time becomes a day fraction: 03:04:05 adds 11045/86400.
  dayNumber = static_cast<double>(DayNumber(y, mo, d)) + (h * 3600 + mi * 60 + s) / 86400.0;
  return true;
}

bool NeedsQuotes(std::string_view text) {
  // An empty text is quoted so that it reads back as empty text rather than NULL, and leading or
  // trailing spaces are quoted so they are visibly preserved.
  if (text.empty()) return true;
  if (text.front() == ' ' || text.back() == ' ') return true;
  return text.find_first_of(",\"\r\n") != std::string_view::npos;
}

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // Each embedded quote is doubled, which ParseCsv undoes.
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

void AppendCell(DatasetField& field, const CsvRecord& record, size_t column,
                std::string_view source) {
  // A column beyond the record's cells reads as an empty unquoted cell.
  const std::string& cell = column < record.cells.size() ? record.cells[column] : std::string();
  const bool quoted = column < record.quoted.size() && record.quoted[column];
  const bool textual = field.Kind() == FieldKind::Text || field.Kind() == FieldKind::Memo;
  // An empty unquoted cell is NULL. An empty quoted cell is an empty string in text columns and
  // NULL in every other kind.
  if (cell.empty() && !(textual && quoted)) return field.AppendNull();
  auto fail = [&](const std::string& what) {
    CsvError(source, record.line, "column " + Utf8FromGbk(field.FieldName()) + ": " + what);
  };
  switch (field.Kind()) {
    case FieldKind::Integer:
    case FieldKind::Boolean: {
      int32_t v = 0;
      if (!TryStrToInt(cell, v)) fail("'" + cell + "' is not a 32-bit integer");
      return field.AppendInt(v);
    }
    case FieldKind::LargeInt: {
      double v = 0;
      // The cell is parsed as a double and accepted only when it equals its own truncation, so
      // "12.5" fails.
      if (!TryStrToFloat(cell, v) || v != static_cast<double>(static_cast<int64_t>(v)))
        fail("'" + cell + "' is not an integer");
      return field.AppendInt(static_cast<int64_t>(v));
    }
    case FieldKind::Currency: {
      int64_t v = 0;
      if (!ParseCurrency(cell, v)) fail("'" + cell + "' is not an amount with up to 4 decimals");
      return field.AppendInt(v);
    }
    case FieldKind::Double: {
      double v = 0;
      if (!TryStrToFloat(cell, v)) fail("'" + cell + "' is not a number");
      return field.AppendDouble(v);
    }
    case FieldKind::DateTime: {
      double v = 0;
      if (!ParseDate(cell, v)) fail("'" + cell + "' is not a date (YYYY-MM-DD[ hh:mm:ss])");
      return field.AppendDouble(v);
    }
    case FieldKind::Text:
    case FieldKind::Memo: {
      const std::u16string text = Utf16FromUtf8(cell);
      // A U+FFFD in the result that the input did not already contain as its UTF-8 bytes means the
      // conversion replaced invalid bytes.
      if (text.find(u'\uFFFD') != std::u16string::npos &&
          cell.find("\xEF\xBF\xBD") == std::string::npos)
        fail("the text is not valid UTF-8");
      // The length is counted in UTF-16 units, and a Size of 0 sets no limit.
      if (field.Kind() == FieldKind::Text && field.Size() > 0 && text.size() > field.Size())
        fail("the text has " + std::to_string(text.size()) + " characters, the column holds " +
             std::to_string(field.Size()));
      return field.AppendText(text);
    }
  }
}

}  // namespace

std::vector<CsvRecord> ParseCsv(std::string_view text, std::string_view sourceName) {
  // A leading UTF-8 byte order mark is skipped.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<CsvRecord> records;
  int line = 1;
  size_t i = 0;
  // Each pass reads one record. A quoted cell may span lines, so record.line holds the line the
  // record starts on. Text ending in a newline adds no empty record, and a blank line becomes one
  // empty unquoted cell.
  while (i < text.size()) {
    CsvRecord record;
    record.line = line;
    for (;;) {  // one cell per turn
      std::string cell;
      bool quoted = false;
      if (i < text.size() && text[i] == '"') {
        quoted = true;
        const int startLine = line;
        for (++i;; ++i) {
          // An unclosed quote is reported at the line where the cell began.
          if (i >= text.size()) CsvError(sourceName, startLine, "a quoted cell is not closed");
          if (text[i] == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
              cell += '"';
              ++i;
              continue;
            }
            ++i;
            break;
          }
          if (text[i] == '\n') ++line;
          cell += text[i];
        }
        // After a closing quote only a comma or a line end may follow, so "a"b is an error.
        if (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '\r')
          CsvError(sourceName, line, "text after a closing quote");
      } else {
        // An unquoted cell is taken as it stands, including any quote characters inside it.
        while (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '\r')
          cell += text[i++];
      }
      record.cells.push_back(std::move(cell));
      record.quoted.push_back(quoted);
      if (i < text.size() && text[i] == ',') {
        ++i;
        continue;
      }
      // CR LF, LF or a lone CR ends a record, but only LF advances the line count.
      if (i < text.size() && text[i] == '\r') ++i;
      if (i < text.size() && text[i] == '\n') {
        ++i;
        ++line;
      }
      break;
    }
    records.push_back(std::move(record));
  }
  return records;
}

const std::vector<ColumnSpec>* KnownEntryColumns(std::string_view entry) {
  // The table is built once, on the first call.
  static const std::map<std::string, std::vector<ColumnSpec>> tables = BuildEntryTables();
  const auto found = tables.find(UpperAscii(entry));
  return found == tables.end() ? nullptr : &found->second;
}

bool ParseColumnType(std::string_view text, ColumnSpec& spec) {
  const std::string t = LowerAscii(text);
  spec.size = 0;
  // Checked without regard to case, and size is reset so that non-text types leave it at 0.
  if (t == "int") return spec.kind = FieldKind::Integer, true;
  if (t == "bigint") return spec.kind = FieldKind::LargeInt, true;
  if (t == "cur") return spec.kind = FieldKind::Currency, true;
  if (t == "dbl") return spec.kind = FieldKind::Double, true;
  if (t == "date") return spec.kind = FieldKind::DateTime, true;
  if (t == "bool") return spec.kind = FieldKind::Boolean, true;
  if (t == "memo") return spec.kind = FieldKind::Memo, true;
  int32_t n = 0;
  // The length test requires at least one character between the parentheses. "Text(20)" gives Text
  // of size 20, while "text(0)" and sizes above 0x3FFFFFFF are rejected.
  if (t.size() > 6 && t.starts_with("text(") && t.back() == ')' &&
      TryStrToInt(t.substr(5, t.size() - 6), n) && n > 0 && n <= 0x3FFFFFFF) {
    spec.kind = FieldKind::Text;
    spec.size = static_cast<uint32_t>(n);
    return true;
  }
  return false;
}

std::string ColumnTypeName(FieldKind kind, uint32_t size) {
  switch (kind) {
    case FieldKind::Integer:
      return "int";
    case FieldKind::LargeInt:
      return "bigint";
    case FieldKind::Currency:
      return "cur";
    case FieldKind::Double:
      return "dbl";
    case FieldKind::DateTime:
      return "date";
    case FieldKind::Boolean:
      return "bool";
    case FieldKind::Text:
      // A Text column of size 0 is written as memo, so reading it back gives a Memo column.
      return size > 0 ? "text(" + std::to_string(size) + ")" : "memo";
    case FieldKind::Memo:
      return "memo";
  }
  return "int";
}

void DatasetFromCsv(std::string_view csvText, std::string_view sourceName, std::string_view entry,
                    Dataset& dataset) {
  const std::vector<CsvRecord> records = ParseCsv(csvText, sourceName);
  if (records.empty()) CsvError(sourceName, 1, "no header row naming the columns");
  const std::vector<ColumnSpec>* known = KnownEntryColumns(entry);
  dataset.Clear();
  for (const std::string& header : records[0].cells) {
    ColumnSpec spec;
    const size_t colon = header.find(':');
    // The name is the part before the first colon, stored in GBK.
    spec.name = GbkFromUtf8(header.substr(0, colon));
    if (spec.name.empty()) CsvError(sourceName, 1, "a column has no name");
    if (colon != std::string::npos) {
      if (!ParseColumnType(header.substr(colon + 1), spec))
        CsvError(sourceName, 1,
                 "column " + header.substr(0, colon) + ": unknown type '" +
                     header.substr(colon + 1) + "' (int, cur, dbl, date, text(N), memo)");
    } else {
      const ColumnSpec* found = nullptr;
      // Known columns match regardless of ASCII case, and the last match wins.
      for (size_t k = 0; known != nullptr && k < known->size(); ++k) {
        if (SameTextAscii((*known)[k].name, spec.name)) found = &(*known)[k];
      }
      if (found == nullptr)
        CsvError(sourceName, 1,
                 "column " + header + " is not a column of entry " + std::string(entry) +
                     "; give its type as " + header + ":type");
      spec.kind = found->kind;
      spec.size = found->size;
    }
    // The duplicate is reported here with a CSV location, before AddField would raise its own
    // error.
    if (dataset.HasField(spec.name)) CsvError(sourceName, 1, "column " + header + " appears twice");
    dataset.AddField(spec.name, spec.kind, spec.size);
  }
  const size_t columns = records[0].cells.size();
  for (size_t r = 1; r < records.size(); ++r) {
    const CsvRecord& record = records[r];
    // A blank line (one empty unquoted cell) is skipped; every other record must have exactly as
    // many cells as the header.
    if (record.cells.size() == 1 && record.cells[0].empty() && !record.quoted[0]) continue;
    if (record.cells.size() != columns)
      CsvError(sourceName, record.line,
               std::to_string(record.cells.size()) + " cells where the header names " +
                   std::to_string(columns) + " columns");
    for (size_t c = 0; c < columns; ++c)
      AppendCell(dataset.Fields(static_cast<int>(c)), record, c, sourceName);
    dataset.CommitRecord();
  }
}

std::string CsvFromDataset(const Dataset& dataset, bool typed) {
  std::string out;
  for (int i = 0; i < dataset.FieldCount(); ++i) {
    const DatasetField& field = dataset.Fields(i);
    std::string header = Utf8FromGbk(field.FieldName());
    if (typed) header += ":" + ColumnTypeName(field.Kind(), field.Size());
    out += (i > 0 ? "," : "") + (NeedsQuotes(header) ? Quoted(header) : header);
  }
  out += '\n';
  // Rows are written in physical order, ignoring any Sort.
  for (size_t row = 0; row < static_cast<size_t>(dataset.RecordCount()); ++row) {
    for (int i = 0; i < dataset.FieldCount(); ++i) {
      const DatasetField& field = dataset.Fields(i);
      if (i > 0) out += ',';
      // A NULL writes nothing between the commas, while an empty text is written as "" by Quoted,
      // so the two stay distinct when read back.
      if (field.IsNullAt(row)) continue;
      switch (field.Kind()) {
        case FieldKind::Text:
        case FieldKind::Memo: {
          const std::string text = Utf8FromUtf16(field.TextAt(row));
          out += NeedsQuotes(text) ? Quoted(text) : text;
          break;
        }
        default:
          // Other kinds use AsStringAt: Currency as "1.5", and dates as "YYYY-MM-DD[ hh:nn:ss]",
          // which ParseDate reads back.
          out += field.AsStringAt(row);
      }
    }
    out += '\n';
  }
  return out;
}

}  // namespace xxj
