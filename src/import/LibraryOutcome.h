#pragma once
// What became of each quota library or legacy database a route meant to
// write: the run tells the user every one that was not written, and why,
// instead of leaving it out of the report.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace xxj {

// What an import changes in one library's prices: month prices that take a
// new value, and price rows (a material's year) that are new.
struct PriceChanges {
  int64_t monthPrices = 0;
  int64_t newRows = 0;
};

struct LibraryOutcome {
  enum class Result {
    Written,     // the prices are in the library
    Unchanged,   // nothing of the package applied to it
    NotWritten,  // it was meant to take prices and did not; see reason
  };
  std::string library;  // GBK path of the library, database or library folder
  Result result = Result::Written;
  std::string reason;  // GBK, for Unchanged and NotWritten
  // What the import changes in a library it merged the prices into (none
  // for Unchanged: the prices were already in); absent where the route
  // cannot tell (the plug-in takes the package itself) or merged nothing.
  std::optional<PriceChanges> changes;
  // The reason as a word that stays the same whatever the text says, for a
  // script that reads the receipt ("damaged-library", ...); empty for
  // Written. The receipt's schema lists every one.
  std::string code;
};

using LibraryOutcomes = std::vector<LibraryOutcome>;

inline LibraryOutcome NotWritten(std::string library, std::string code, std::string reason) {
  return {std::move(library), LibraryOutcome::Result::NotWritten, std::move(reason), {},
          std::move(code)};
}

// The report line of a library that was not written: its file name (a
// folder's whole path) and the reason.
std::string NotWrittenLine(const LibraryOutcome& outcome);

// The report line of a library whose prices were already the package's:
// it was left as it was.
std::string UpToDateLine(const LibraryOutcome& outcome);

// Whether the package's prices applied to the library and were already in.
inline bool IsUpToDate(const LibraryOutcome& outcome) {
  return outcome.result == LibraryOutcome::Result::Unchanged && outcome.changes.has_value();
}

// The line a dry run shows for a library: what the import would change in
// it, or why it would not be written.
std::string DryRunLine(const LibraryOutcome& outcome);

}  // namespace xxj
