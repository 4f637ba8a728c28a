// xxjpack create: a package from CSV files, one per entry.

#include <unistd.h>

#include <filesystem>
#include <ostream>

#include "Command.h"
#include "filedb/MemStream.h"
#include "package/Adtg.h"
#include "package/Dataset.h"
#include "package/EntryCsv.h"
#include "package/uVelFile.h"
#include "platform/Machine.h"
#include "support/base/Errors.h"
#include "support/base/NumberText.h"
#include "support/base/TextEncoding.h"

namespace xxj::xxjpack {
namespace {

constexpr const char* kUsageText =
    "usage: xxjpack create OUT.xxj --name TEXT --library-id N --start YYYY-MM --end YYYY-MM\n"
    "                      [--remark TEXT] [--stored] ENTRY=FILE.csv ...\n"
    "\n"
    "Builds the package OUT.xxj (replacing it only when everything succeeded).\n"
    "  --name TEXT        package name, at most 49 bytes in GBK\n"
    "  --remark TEXT      description, at most 399 bytes in GBK\n"
    "  --library-id N     quota-library id the prices belong to, e.g. 102013\n"
    "  --start YYYY-MM    first month covered\n"
    "  --end YYYY-MM      last month covered\n"
    "  --stored           store entries uncompressed (default: deflate)\n"
    "  ENTRY=FILE.csv     one entry per argument, in package order\n"
    "\n"
    "CSV files are UTF-8 with a header row naming the columns. Columns of the\n"
    "entries TGLJZM, TGLJLX, TGLZMGC, TXXJ, TGLJFL_NewVer, TGLJZM_RelateZMBH and\n"
    "TXXJ_NewVer take their types from the entry tables; any other column is\n"
    "written NAME:type with type one of int, cur, dbl, date, text(N), memo.\n"
    "An empty cell is NULL; \"\" is an empty text. Dates are YYYY-MM-DD[ hh:mm:ss];\n"
    "amounts (cur) have at most 4 decimals.\n";

struct CreateOptions {
  std::string out;
  std::string name, remark;
  bool hasName = false, hasLibrary = false, hasStart = false, hasEnd = false;
  int32_t libraryId = 0;
  int32_t start = 0, end = 0;
  bool stored = false;
  std::vector<std::pair<std::string, std::string>> entries;  // name, CSV path
};

CreateOptions ParseCreate(const std::vector<std::string>& args) {
  CreateOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
      return args[++i];
    };
    if (a == "--name") {
      o.name = value();
      o.hasName = true;
    } else if (a == "--remark") {
      o.remark = value();
    } else if (a == "--library-id") {
      const std::string& v = value();
      if (!TryStrToInt(v, o.libraryId))
        throw UsageError("--library-id wants an integer, not '" + v + "'");
      o.hasLibrary = true;
    } else if (a == "--start") {
      o.start = MonthStart(a, value());
      o.hasStart = true;
    } else if (a == "--end") {
      o.end = MonthStart(a, value());
      o.hasEnd = true;
    } else if (a == "--stored") {
      o.stored = true;
    } else if (a.starts_with("--")) {
      throw UsageError("unknown option " + a);
    } else if (o.out.empty()) {
      o.out = a;
    } else {
      const size_t eq = a.find('=');
      if (eq == std::string::npos || eq == 0 || eq + 1 == a.size())
        throw UsageError("'" + a + "' is not ENTRY=FILE.csv");
      o.entries.emplace_back(a.substr(0, eq), a.substr(eq + 1));
    }
  }
  if (o.out.empty()) throw UsageError("no output file given");
  if (!o.hasName || !o.hasLibrary || !o.hasStart || !o.hasEnd)
    throw UsageError("--name, --library-id, --start and --end are required");
  if (o.end < o.start) throw UsageError("--end is before --start");
  return o;
}

int RunCreate(const std::vector<std::string>& args, std::ostream& out, std::ostream&) {
  const CreateOptions o = ParseCreate(args);
  // Every entry is converted before the package is touched: a bad CSV file
  // leaves no half-made package behind.
  std::vector<std::pair<std::string, std::string>> contents;
  std::vector<int> rowCounts;
  for (const auto& [entry, csvPath] : o.entries) {
    Dataset dataset;
    DatasetFromCsv(ReadTextFile(csvPath), csvPath, entry, dataset);
    contents.emplace_back(entry, WriteAdtg(dataset, entry));
    rowCounts.push_back(dataset.RecordCount());
  }
  const std::filesystem::path folder = std::filesystem::absolute(o.out).parent_path();
  if (!std::filesystem::is_directory(folder))
    throw Exception("cannot create " + GbkFromUtf8(o.out) + ": folder " +
                    GbkFromUtf8(folder.string()) + " does not exist");
  const std::string target = WindowsPath(o.out);
  const std::string partial = WindowsPath(o.out + ".part" + std::to_string(getpid()));
  Machine& machine = CurrentMachine();
  try {
    {
      TXxjFile file(partial, kCreatePackage);
      PackageHeader& header = file.Header();
      header.SetName(GbkFromUtf8(o.name));
      header.SetRemark(GbkFromUtf8(o.remark));
      header.SetLibraryId(o.libraryId);
      header.SetStartDate(o.start);
      header.SetEndDate(o.end);
      file.SaveHeader();
      for (const auto& [entry, bytes] : contents) {
        TMemStream content;
        content.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
        file.AddEntry(content, entry, !o.stored);
      }
    }
    if (!machine.MoveFile(partial, target, true))
      throw Exception("cannot replace " + GbkFromUtf8(o.out));
  } catch (...) {
    machine.DeleteFile(partial);
    throw;
  }
  out << "created " << o.out << " with " << contents.size() << " entries";
  for (size_t i = 0; i < contents.size(); ++i)
    out << (i == 0 ? ": " : ", ") << contents[i].first << " (" << rowCounts[i] << " rows)";
  out << "\n";
  return kOk;
}

const Registration registration({"create", "build a package from CSV files, one per entry",
                                 kUsageText, &RunCreate});

}  // namespace
}  // namespace xxj::xxjpack
