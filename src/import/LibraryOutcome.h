#pragma once
// What became of each quota library or legacy database a route meant to
// write: the run tells the user every one that was not written, and why,
// instead of leaving it out of the report.

#include <string>
#include <vector>

namespace xxj {

struct LibraryOutcome {
  enum class Result {
    Written,     // the prices are in the library
    Unchanged,   // nothing of the package applied to it
    NotWritten,  // it was meant to take prices and did not; see reason
  };
  std::string library;  // GBK path of the library, database or library folder
  Result result = Result::Written;
  std::string reason;  // GBK, for Unchanged and NotWritten
};

using LibraryOutcomes = std::vector<LibraryOutcome>;

inline LibraryOutcome NotWritten(std::string library, std::string reason) {
  return {std::move(library), LibraryOutcome::Result::NotWritten, std::move(reason)};
}

// The report line of a library that was not written: its file name (a
// folder's whole path) and the reason.
std::string NotWrittenLine(const LibraryOutcome& outcome);

}  // namespace xxj
