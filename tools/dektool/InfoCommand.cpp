// dektool info FILE: the header and the table directory.

#include <iomanip>
#include <ostream>

#include "Command.h"
#include "filedb/MatrixData.h"
#include "filedb/VelDatabase.h"
#include "support/base/TextEncoding.h"

namespace xxj::dektool {
namespace {

// Prints the file header, then one directory line per table. Every table is read in full to count
// its rows. A table that does not read shows as "damaged", and the command still ends with kOk.
int RunInfo(Machine& machine, const std::vector<std::string>& args, std::ostream& out,
            std::ostream& err) {
  std::unique_ptr<TFileDB> db = OpenExisting(machine, args[0], err);
  if (!db) return kFailed;
  out << "File:         " << args[0] << "\n"
      << "Signature:    " << Utf8FromGbk(db->GetSignature()) << "\n"
      << "Version:      " << db->VersionMajor() << "." << db->VersionMinor() << "\n"
      << "Ident:        " << Utf8FromGbk(db->GetIdent()) << "\n"
      << "Period:       " << Utf8FromGbk(db->GetPeriodText()) << "\n"
      << "Rows written: " << db->RowsWritten() << "\n"
      << "Tables:       " << db->TableCount() << "\n";
  // A file with no tables gets no directory heading.
  if (db->TableCount() == 0) return kOk;
  // Widths are 5 and 32 columns left-aligned, then 12, 12 and 10 right-aligned. A name wider than
  // 32 pushes the later columns right.
  out << std::left << std::setw(5) << "#" << std::setw(32) << "Name" << std::right << std::setw(12)
      << "Offset" << std::setw(12) << "Size" << std::setw(10) << "Rows"
      << "\n";
  for (int i = 0; i < db->TableCount(); ++i) {
    const std::string name = db->TableName(i);
    // Reading the table both counts its rows and finds damage: a null result means it did not
    // read.
    const std::unique_ptr<TMatrix> table = db->ReadTable(name);
    out << std::left << std::setw(5) << i << std::setw(32) << Utf8FromGbk(name) << std::right
        << std::setw(12) << db->TableOffset(i) << std::setw(12) << db->TableSize(i) << std::setw(10)
        << (table ? std::to_string(table->RowCount()) : std::string("damaged")) << "\n";
  }
  return kOk;
}

CommandAction DefineInfo(CLI::App& command) {
  return WithArguments(command,
                       {
                           {"FILE", "the file database"},
                       },
                       &RunInfo);
}

// Enters the command when the program starts.
const CommandRegistration registration(
    {"info", "signature, ident, period and every table's place and row count", &DefineInfo});

}  // namespace
}  // namespace xxj::dektool
