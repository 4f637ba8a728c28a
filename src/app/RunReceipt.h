#pragma once
// What a run did, for a script or an administrator to read without parsing
// the report's Chinese prose: the plan of a dry run or the receipt of a real
// one, and the runs kept for undo, as JSON (UTF-8) in one schema, the
// repository's schema/receipt.schema.json.

#include <cstdint>
#include <string>
#include <vector>

#include "import/LibraryOutcome.h"

namespace xxj {

class Machine;
struct RunManifest;

// One library or legacy database a route meant to write, or the library
// folder a plug-in took the package for.
struct ReceiptLibrary {
  std::string edition;       // "2006", "2012", "2013", "2016"
  std::string installation;  // GBK program folder of the installation
  std::string route;         // "legacy-database", "quota-library", "editor-plugin"
  LibraryOutcome outcome;
};

struct ReceiptPackage {
  // GBK, the file name the package was packed from; empty when the
  // installer is older than the names it carries
  std::string file;
  std::string remark;  // GBK, as the selection listed it
  std::string name;    // GBK, the package's own name; empty when it did not open
  int32_t libraryId = 0;
  int64_t startDay = 0;  // day numbers of the period; 0 when it did not open
  int64_t endDay = 0;
  std::string sha256;  // of the package file as the installer carried it
  bool imported = false;
  std::vector<ReceiptLibrary> libraries;
};

struct ReceiptInstallation {
  std::string edition;
  std::string folder;  // GBK program folder
};

struct RunReceipt {
  bool dryRun = false;
  // "completed", "cancelled", "failed" (see failure), "payload-failed", or
  // "not-run" (another installer holds the machine, the host runs).
  std::string end = "not-run";
  std::string failure;  // GBK
  std::string run;      // the name of the run kept for undo; empty for none
  std::vector<ReceiptInstallation> installations;
  std::vector<ReceiptPackage> packages;
};

// The receipt (a plan for a dry run) as JSON text, UTF-8, with the
// program's version and the exit status the run ends with.
std::string ReceiptJson(const RunReceipt& receipt, int exitStatus);

// The runs kept for undo, oldest first, as JSON text of the same schema.
std::string RunListJson(const std::vector<RunManifest>& runs);

// Writes text to the file at path (the machine's path), replacing it;
// raises naming the file when it cannot.
void WriteReceiptFile(Machine& machine, const std::string& path, const std::string& text);

// The edition of a later installation (not 2006) as the run names it, from
// its program folder.
std::string EditionOfFolder(const std::string& folder);

}  // namespace xxj
