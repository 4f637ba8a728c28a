// dektool dump FILE TABLE: one table as CSV, a header row of NAME:TYPE.

#include <charconv>
#include <ostream>

#include "Command.h"
#include "filedb/MatrixData.h"
#include "filedb/VelDatabase.h"
#include "support/base/TextEncoding.h"

namespace xxj::dektool {
namespace {

// Column type id to its header name; an id not listed shows as "?".
const char* TypeName(int typeId) {
  switch (typeId) {
    case kIntColumnType:
      return "Integer";
    case kFloatColumnType:
      return "Float";
    case kBoolColumnType:
      return "Boolean";
    case kStringColumnType:
      return "String";
    case kBlobColumnType:
      return "Blob";
    case kDateTimeColumnType:
      return "DateTime";
    default:
      return "?";
  }
}

std::string CsvField(const std::string& text) {
  // A field is quoted only when it holds a comma, quote, CR or LF. Quotes inside are doubled, so
  // a"b,c becomes "a""b,c".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// The shortest text that reads back as the same double: a dump must show
// the stored price, not a rounded one.
std::string ExactFloat(double value) {
  char buffer[32];
  // 32 characters hold any shortest round-trip double.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string CellText(TMColumn& column) {
  switch (column.GetTypeID()) {
    case kFloatColumnType:
    // DateTime cells are stored as floats and are printed as that number.
    case kDateTimeColumnType:
      return ExactFloat(column.GetAsFloat());
    case kStringColumnType:
      return Utf8FromGbk(column.GetAsString());
    case kBlobColumnType: {
      // A blob is printed as 0x followed by two lowercase hex digits per byte: bytes 0x1F, 0xA0
      // give "0x1fa0", and an empty blob gives "0x".
      static const char digits[] = "0123456789abcdef";
      std::string hex = "0x";
      const Variant value = column.GetValue();
      for (const uint8_t byte : value.AsBytes()) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
      }
      return hex;
    }
    default:
      // Integer and Boolean cells are printed through GetAsString without any encoding conversion.
      return column.GetAsString();
  }
}

// The table's existence is checked first, so a missing table and a damaged one get different
// messages. Both fail with kFailed before anything reaches out.
int RunDump(Machine& machine, const std::vector<std::string>& args, std::ostream& out,
            std::ostream& err) {
  std::unique_ptr<TFileDB> db = OpenExisting(machine, args[0], err);
  if (!db) return kFailed;
  // Table names are held in the file in the encoding Utf8FromGbk reads, so the UTF-8 argument is
  // converted before lookup.
  const std::string tableName = GbkFromUtf8(args[1]);
  if (db->IndexOfTable(tableName) < 0) {
    err << "dektool: " << args[0] << ": no table named " << args[1] << "\n";
    return kFailed;
  }
  std::unique_ptr<TMatrix> table = db->ReadTable(tableName);
  if (!table) {
    err << "dektool: " << args[0] << ": the table " << args[1]
        << " is damaged and cannot be read\n";
    return kFailed;
  }
  for (int i = 0; i < table->ColumnCount(); ++i) {
    TMColumn& column = table->Columns(i);
    // The name and type go into one field, and the pair is quoted as a whole if needed.
    out << (i ? "," : "")
        << CsvField(Utf8FromGbk(column.Name()) + ":" + TypeName(column.GetTypeID()));
  }
  out << "\n";
  // Rows are visited with the First/Eof/Next cursor, and each cell is read from the current row.
  for (table->First(); !table->Eof(); table->Next()) {
    for (int i = 0; i < table->ColumnCount(); ++i)
      out << (i ? "," : "") << CsvField(CellText(table->Columns(i)));
    out << "\n";
  }
  return kOk;
}

CommandAction DefineDump(CLI::App& command) {
  return WithArguments(command,
                       {
                           {"FILE", "the file database"},
                           {"TABLE", "the table to print"},
                       },
                       &RunDump);
}

// Enters the command when the program starts, as every dektool command does.
const CommandRegistration registration({"dump", "the table as CSV with a NAME:TYPE header row",
                                        &DefineDump});

}  // namespace
}  // namespace xxj::dektool
