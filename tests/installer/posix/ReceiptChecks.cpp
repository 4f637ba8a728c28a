#include "installer/posix/ReceiptChecks.h"

#include <gtest/gtest.h>

#include "support/base/Version.h"
#include "testutil/ToolRun.h"

namespace xxj::testing {

namespace {

// Draft 2020-12, as the schema says; every problem on a line of its own.
constexpr const char* kValidator =
    "import json, sys, jsonschema\n"
    "schema = json.load(open(sys.argv[1], encoding='utf-8'))\n"
    "jsonschema.Draft202012Validator.check_schema(schema)\n"
    "data = json.load(open(sys.argv[2], encoding='utf-8'))\n"
    "problems = [f\"{list(e.absolute_path)}: {e.message}\"\n"
    "            for e in jsonschema.Draft202012Validator(schema).iter_errors(data)]\n"
    "print('\\n'.join(problems), end='')\n"
    "sys.exit(1 if problems else 0)\n";

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// Under its installation's line a library is known by its file name; a
// library folder keeps its whole path.
std::string ShownName(const std::string& file) {
  const size_t slash = file.rfind('\\');
  const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
  return "   " + (name.empty() ? file : name);
}

// The line the report has for a library, or empty when it has none of its
// own (a library a real run wrote).
std::string ExpectedLine(const nlohmann::json& library, bool dryRun) {
  const std::string result = library["result"];
  const std::string name = ShownName(library["file"]);
  const std::string reason = library["reason"].is_string() ? library["reason"] : "";
  if (dryRun) {
    if (result == "not-written" || result == "damaged") return name + " 不会写入：" + reason;
    if (result == "unchanged") return name + " 不会改变：" + reason;
    if (library["months_changed"].is_null()) return name + " 将交给编辑器插件导入";
    const int64_t months = library["months_changed"], rows = library["rows_added"];
    if (months == 0 && rows == 0) return name + " 不会改变：价格已是信息价的价格";
    return name + " 将改变" + std::to_string(months) + "个月价格，新增" + std::to_string(rows) +
           "行";
  }
  if (result == "not-written" || result == "damaged") return name + " 未导入：" + reason;
  if (library["reason_code"] == "prices-already-in") return name + " 无需写入：" + reason;
  return {};
}

}  // namespace

std::string SchemaProblems(const std::filesystem::path& json) {
  const ToolResult checked =
      RunShell("/usr/bin/python3 -c " + ShellQuote(kValidator) + " " + ShellQuote(XXJ_RECEIPT_SCHEMA) +
               " " + ShellQuote(json.string()) + " 2>&1");
  if (checked.exitCode == 0) return {};
  return checked.output.empty() ? "the validator failed" : checked.output;
}

void ExpectReceiptMatchesReport(const nlohmann::json& receipt, const InstallerResult& run) {
  const bool dryRun = receipt["kind"] == "plan";
  EXPECT_EQ(receipt["exit_status"], run.exitCode) << receipt.dump(2);
  EXPECT_EQ(receipt["version"], ProgramVersion());
  size_t notWritten = 0;
  for (const nlohmann::json& package : receipt["packages"]) {
    for (const nlohmann::json& library : package["libraries"]) {
      const std::string result = library["result"];
      if (result == "not-written" || result == "damaged") ++notWritten;
      const std::string line = ExpectedLine(library, dryRun);
      if (!line.empty()) {
        EXPECT_TRUE(Contains(run.output, line)) << line << "\n" << run.output;
      }
    }
  }
  // The report names no library that the receipt does not.
  EXPECT_EQ(Occurrences(run.output, dryRun ? " 不会写入：" : " 未导入："), notWritten)
      << run.output << receipt.dump(2);
}

}  // namespace xxj::testing
