/*
 * Turns a run's receipt or plan, and the list of kept runs, into JSON text and writes it to a
 * file. Strings the system holds in GBK go through Text, which converts them to UTF-8, and
 * optional values become JSON null rather than empty strings or zeros. ReceiptJson nests one
 * object per package and one per library inside it. The keys are written in insertion order
 * because the alias is the ordered JSON type.
 */
#include "app/RunReceipt.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "app/RunManifest.h"
#include "platform/FileStream.h"
#include "support/base/DayNumber.h"
#include "support/base/TextEncoding.h"
#include "support/base/Version.h"

namespace xxj {

namespace {

using Json = nlohmann::ordered_json;

// GBK text of the system as a JSON string (UTF-8).
Json Text(const std::string& gbk) {
  // The UTF-8 std::string converts implicitly to a JSON string.
  return Utf8FromGbk(gbk);
}

Json TextOrNull(const std::string& gbk) {
  return gbk.empty() ? Json(nullptr) : Text(gbk);
}

// "2026-09" for the month of a day number; null for none.
Json Month(int64_t day) {
  // Day number 0 means no period, so it gives null instead of a date.
  if (day == 0) return nullptr;
  const CalendarDate date = DateOfDayNumber(day);
  char text[16];
  // Four-digit year, dash, two-digit month: a date in September 2026 gives "2026-09". The 16-byte
  // buffer holds this with room to spare.
  std::snprintf(text, sizeof text, "%04lld-%02d", static_cast<long long>(date.year), date.month);
  return text;
}

// What became of a library, as a script tells it apart: a damaged library
// is one that was not written because it did not read whole.
const char* ResultWord(const LibraryOutcome& outcome) {
  switch (outcome.result) {
    case LibraryOutcome::Result::Written:
      return "written";
    case LibraryOutcome::Result::Unchanged:
      return "unchanged";
    case LibraryOutcome::Result::NotWritten:
      break;
  }
  // NotWritten is split by its reason code. Only the code "damaged-library" reads as "damaged".
  return outcome.code == "damaged-library" ? "damaged" : "not-written";
}

Json LibraryJson(const ReceiptLibrary& library) {
  const LibraryOutcome& outcome = library.outcome;
  Json json;
  json["edition"] = library.edition;
  json["installation"] = Text(library.installation);
  json["route"] = library.route;
  json["file"] = Text(outcome.library);
  json["result"] = ResultWord(outcome);
  // Counts only where the route knows them: not for the plug-in, which
  // takes the package itself.
  json["months_changed"] =
      outcome.changes ? Json(outcome.changes->monthPrices) : Json(nullptr);
  // Both counts are null together when the route gives no changes.
  json["rows_added"] = outcome.changes ? Json(outcome.changes->newRows) : Json(nullptr);
  json["reason_code"] = outcome.code.empty() ? Json(nullptr) : Json(outcome.code);
  json["reason"] = TextOrNull(outcome.reason);
  return json;
}

Json PackageJson(const ReceiptPackage& package) {
  Json json;
  json["file"] = TextOrNull(package.file);
  json["remark"] = Text(package.remark);
  json["name"] = TextOrNull(package.name);
  // Library id 0 is written as null.
  json["library_id"] = package.libraryId == 0 ? Json(nullptr) : Json(package.libraryId);
  json["period"] = {{"start", Month(package.startDay)}, {"end", Month(package.endDay)}};
  // sha256 and imported are always present, even for a package that did not open.
  json["sha256"] = package.sha256;
  json["imported"] = package.imported;
  Json libraries = Json::array();
  for (const ReceiptLibrary& library : package.libraries) libraries.push_back(LibraryJson(library));
  json["libraries"] = std::move(libraries);
  return json;
}

}  // namespace

std::string ReceiptJson(const RunReceipt& receipt, int exitStatus) {
  Json json;
  // A dry run shares the schema but is tagged "plan".
  json["kind"] = receipt.dryRun ? "plan" : "receipt";
  json["version"] = ProgramVersion();
  // An empty run name, meaning nothing was kept for undo, gives null.
  json["run_id"] = receipt.run.empty() ? Json(nullptr) : Json(receipt.run);
  json["end"] = receipt.end;
  json["failure"] = TextOrNull(receipt.failure);
  json["exit_status"] = exitStatus;
  Json installations = Json::array();
  for (const ReceiptInstallation& installation : receipt.installations)
    installations.push_back(
        {{"edition", installation.edition}, {"folder", Text(installation.folder)}});
  json["installations"] = std::move(installations);
  Json packages = Json::array();
  for (const ReceiptPackage& package : receipt.packages) packages.push_back(PackageJson(package));
  json["packages"] = std::move(packages);
  // Two-space indentation and a closing newline.
  return json.dump(2) + "\n";
}

std::string RunListJson(const std::vector<RunManifest>& runs) {
  Json list = Json::array();
  for (const RunManifest& run : runs) {
    Json files = Json::array();
    for (const KeptFile& file : run.files) {
      Json after = Json::array();
      for (const std::string& hash : file.after) after.push_back(hash);
      files.push_back({{"kind", file.kind == KeptFile::Kind::Database ? "database" : "library"},
                       {"file", Text(file.library)},
                       {"kept", Text(file.kept)},
                       {"sha256_before", file.before},
                       {"sha256_after", std::move(after)}});
    }
    // Unlike the receipt's run_id, here the run name is written even when empty; only time and
    // version may be null.
    list.push_back({{"run_id", run.run},
                    {"time", TextOrNull(run.time)},
                    {"version", TextOrNull(run.version)},
                    {"files", std::move(files)}});
  }
  Json json;
  json["kind"] = "runs";
  json["version"] = ProgramVersion();
  json["runs"] = std::move(list);
  return json.dump(2) + "\n";
}

void WriteReceiptFile(Machine& machine, const std::string& path, const std::string& text) {
  // kFmCreate replaces any existing file.
  TFileStream file(machine, path, kFmCreate);
  file.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

// "2012" is tested before "2016", so a folder naming both gives "2012". A folder naming neither
// falls back to "2013"; for example, "D:\Zenvo2016\" gives "2016".
std::string EditionOfFolder(const std::string& folder) {
  if (folder.find("2012") != std::string::npos) return "2012";
  if (folder.find("2016") != std::string::npos) return "2016";
  return "2013";
}

}  // namespace xxj
