#pragma once
// The receipts of whole runs: every run the harness makes unattended writes
// one (--report-json), which must validate against the repository's schema
// and say what the report says.

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "installer/InstallerChecks.h"

namespace xxj::testing {

// What Debian's JSON Schema validator finds wrong in the JSON file against
// the repository's schema; empty when it validates.
std::string SchemaProblems(const std::filesystem::path& json);

// Checks that the receipt (or plan) of a run tells what its terminal
// output tells: its exit status and, for every library, the line the
// report has for it with the same reason and counts.
void ExpectReceiptMatchesReport(const nlohmann::json& receipt, const InstallerResult& run);

}  // namespace xxj::testing
