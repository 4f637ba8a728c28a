// xxjpack create: a package from CSV files, one per entry.

#include <memory>
#include <ostream>

#include "Command.h"
#include "filedb/MemStream.h"
#include "package/Adtg.h"
#include "package/Dataset.h"
#include "package/EntryCsv.h"
#include "package/uVelFile.h"
#include "platform/Machine.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "support/services/FileReplacement.h"
#include "support/services/FileRoutines.h"

namespace xxj::xxjpack {
namespace {

// This is the footer of the create command's help, shown below its options.
constexpr const char* kCsvNotes =
    "Builds the package OUT.xxj, replacing it only when everything succeeded.\n"
    "\n"
    "CSV files are UTF-8 with a header row naming the columns. Columns of the\n"
    "entries TGLJZM, TGLJLX, TGLZMGC, TXXJ, TGLJFL_NewVer, TGLJZM_RelateZMBH and\n"
    "TXXJ_NewVer take their types from the entry tables; any other column is\n"
    "written NAME:type with type one of int, cur, dbl, date, text(N), memo.\n"
    "An empty cell is NULL; \"\" is an empty text. Dates are YYYY-MM-DD[ hh:mm:ss];\n"
    "amounts (cur) have at most 4 decimals.";

// DefineCreate fills one instance of this struct, and the action lambda shares it through a
// shared_ptr.
struct CreateOptions {
  std::string out;
  std::string name, remark;
  int32_t libraryId = 0;
  std::string start, end;
  bool stored = false;
  // Entries are kept in command-line order, which is the order they are added to the package.
  std::vector<std::string> entries;  // ENTRY=FILE.csv
};

// Every entry is converted before the package is touched: a bad CSV file
// leaves no half-made package behind.
struct EntryContent {
  // The entry name as written before '=' in the argument.
  std::string name;
  // The entry's rows as ADTG bytes, built in memory.
  std::string bytes;
  // The record count, used only in the summary line.
  int rows = 0;
};

// The argument is split at its first '=', so "TXXJ=a=b.csv" gives entry TXXJ and file "a=b.csv". A
// missing '=', or nothing on either side of it, is a usage error.
EntryContent ConvertEntry(Machine& machine, const std::string& argument) {
  const size_t eq = argument.find('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 == argument.size())
    throw UsageError("'" + argument + "' is not ENTRY=FILE.csv");
  const std::string entry = argument.substr(0, eq), csvPath = argument.substr(eq + 1);
  Dataset dataset;
  DatasetFromCsv(ReadTextFile(machine, csvPath), csvPath, entry, dataset);
  return {entry, WriteAdtg(dataset, entry), dataset.RecordCount()};
}

int RunCreate(Machine& machine, const CreateOptions& o, std::ostream& out) {
  // Both months are parsed before any CSV file is read, so a bad month fails first. --start
  // 2024-03 with --end 2024-01 is refused.
  const int32_t start = MonthStart("--start", o.start), end = MonthStart("--end", o.end);
  if (end < start) throw UsageError("--end is before --start");
  std::vector<EntryContent> contents;
  // Every CSV file is converted here, before the output is touched; the first bad file throws, and
  // OUT is left alone.
  for (const std::string& argument : o.entries) contents.push_back(ConvertEntry(machine, argument));
  const std::string target = MachinePath(machine, o.out);
  // create makes no folders: OUT's folder must already exist.
  if (!machine.DirectoryExists(ExtractFilePath(target)))
    throw Exception("cannot create " + GbkFromUtf8(o.out) + ": its folder does not exist");
  // The package is written to the pending path, and only Commit replaces OUT. An exception before
  // Commit leaves OUT as it was.
  FileReplacement replacement(machine, target);
  {
    // TXxjFile is destroyed at the end of this block, before Commit moves the pending file into
    // place.
    TXxjFile file(machine, replacement.PendingPath(), kCreatePackage);
    PackageHeader& header = file.Header();
    header.SetName(GbkFromUtf8(o.name));
    header.SetRemark(GbkFromUtf8(o.remark));
    header.SetLibraryId(o.libraryId);
    header.SetStartDate(start);
    header.SetEndDate(end);
    // The header is saved before any entry is added.
    file.SaveHeader();
    for (const EntryContent& entry : contents) {
      TMemStream content;
      content.WriteBuffer(entry.bytes.data(), static_cast<int64_t>(entry.bytes.size()));
      // Each entry is deflated unless --stored was given.
      file.AddEntry(content, entry.name, !o.stored);
    }
  }
  replacement.Commit();
  out << "created " << o.out << " with " << contents.size() << " entries";
  // The summary reads, for example, "created out.xxj with 2 entries: TXXJ (10 rows), TGLJZM (5
  // rows)".
  for (size_t i = 0; i < contents.size(); ++i)
    out << (i == 0 ? ": " : ", ") << contents[i].name << " (" << contents[i].rows << " rows)";
  out << "\n";
  return kOk;
}

// The options live in a shared_ptr, so the returned action can still read what the parser filled
// in after DefineCreate returns.
CommandAction DefineCreate(CLI::App& command) {
  auto o = std::make_shared<CreateOptions>();
  command.footer(kCsvNotes);
  command.add_option("OUT.xxj", o->out, "the package to build")->required();
  command.add_option("--name", o->name, "package name, at most 49 bytes in GBK")
      ->type_name("TEXT")
      ->required();
  command.add_option("--remark", o->remark, "description, at most 399 bytes in GBK")
      ->type_name("TEXT");
  command
      .add_option("--library-id", o->libraryId,
                  "quota-library id the prices belong to, e.g. 102013")
      ->type_name("N")
      ->required();
  command.add_option("--start", o->start, "first month covered")->type_name("YYYY-MM")->required();
  command.add_option("--end", o->end, "last month covered")->type_name("YYYY-MM")->required();
  command.add_flag("--stored", o->stored, "store entries uncompressed (default: deflate)");
  command.add_option("ENTRY", o->entries,
                     "ENTRY=FILE.csv: an entry and its rows, one per argument,\n"
                     "in package order");
  return [o](Machine& machine, std::ostream& out, std::ostream&) {
    return RunCreate(machine, *o, out);
  };
}

const CommandRegistration registration({"create", "build a package from CSV files, one per entry",
                                        &DefineCreate});

}  // namespace
}  // namespace xxj::xxjpack
