// dektool prices FILE CODE: the item with that code and its monthly prices by
// year, so a user can see what an import wrote into a quota library.

#include <algorithm>
#include <iomanip>
#include <ostream>

#include "Command.h"
#include "platform/DatabaseFile.h"
#include "platform/Machine.h"
#include "quota/DekProject.h"
#include "support/base/Errors.h"
#include "support/base/NumberText.h"
#include "support/base/TextEncoding.h"
#include "support/base/TextRoutines.h"

namespace xxj::dektool {
namespace {

constexpr const char* kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                   "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

void PrintPrices(TDekProject& project, const TDek_TGLJZM& item, std::ostream& out) {
  const int32_t id = item.GetIntValue(TDek_TGLJZM::ID);
  out << "Item " << id << "  " << Utf8FromGbk(item.GetStrValue(TDek_TGLJZM::ZMBH)) << "  "
      << Utf8FromGbk(item.GetStrValue(TDek_TGLJZM::ZMMC)) << "  "
      << Utf8FromGbk(item.GetStrValue(TDek_TGLJZM::GG)) << "  "
      << Utf8FromGbk(item.GetStrValue(TDek_TGLJZM::DW)) << "\n";
  std::vector<const TCustomObject*> years;
  for (const TCustomObject* row : project.GetTXXJs()->List())
    if (row->GetIntValue(TDek_TXXJ::ID) == id) years.push_back(row);
  std::stable_sort(years.begin(), years.end(), [](const TCustomObject* a, const TCustomObject* b) {
    return a->GetIntValue(TDek_TXXJ::YEAR) < b->GetIntValue(TDek_TXXJ::YEAR);
  });
  if (years.empty()) {
    out << "  no prices\n";
    return;
  }
  out << std::setw(6) << "YEAR";
  for (const char* month : kMonths) out << ' ' << std::setw(10) << month;
  out << ' ' << std::setw(10) << "YAVG"
      << "\n";
  for (const TCustomObject* row : years) {
    out << std::setw(6) << row->GetIntValue(TDek_TXXJ::YEAR);
    for (int month = TDek_TXXJ::JAN; month < TDek_TXXJ::YAVG; ++month)
      // A blank before every price keeps long values apart.
      out << ' ' << std::setw(10) << FloatToStr(row->GetFloatValue(month));
    // The yearly average is a quotient stored unrounded (1.04166666666667);
    // it is shown to the cent, as prices are.
    out << ' ' << std::setw(10) << FloatToStr(RoundToDigits(2, row->GetFloatValue(TDek_TXXJ::YAVG)))
        << "\n";
  }
}

int RunPrices(Machine& machine, const std::vector<std::string>& args, std::ostream& out,
              std::ostream& err) {
  const std::string path = MachinePath(machine, args[0]);
  if (!machine.FileExists(path)) {
    err << "dektool: " << args[0] << ": no such file\n";
    return kFailed;
  }
  if (DatabaseFileKindOf(machine, path) != DatabaseFileKind::Other) {
    err << "dektool: " << args[0]
        << ": a legacy quota database; prices reads quota libraries (.Dek), and "
           "dektool diff compares two legacy databases\n";
    return kFailed;
  }
  // Codes match exactly here, as the price import matches them.
  const std::string code = GbkFromUtf8(args[1]);
  int found = 0;
  try {
    TDekProject project(machine, nullptr);
    // A price table that does not read would show as no prices.
    OpenWholeLibrary(project, path);
    for (const TCustomObject* row : project.GetTGLJZMs()->List()) {
      if (row->GetStrView(TDek_TGLJZM::ZMBH) != code) continue;
      if (found++ > 0) out << "\n";
      PrintPrices(project, *static_cast<const TDek_TGLJZM*>(row), out);
    }
  } catch (const Exception& e) {
    err << "dektool: " << args[0] << ": " << Utf8FromGbk(NamedAsGiven(e.Message())) << "\n";
    return dynamic_cast<const EDamagedLibrary*>(&e) != nullptr ? kDamaged : kFailed;
  }
  if (found == 0) {
    err << "dektool: " << args[0] << ": no item with the code \"" << args[1] << "\"\n";
    return kFailed;
  }
  return kOk;
}

CommandAction DefinePrices(CLI::App& command) {
  return WithArguments(command,
                       {
                           {"FILE", "the quota library"},
                           {"CODE", "the code of the item"},
                       },
                       &RunPrices);
}

const CommandRegistration registration({"prices",
                                        "the item with that code and its monthly prices by year",
                                        &DefinePrices});

}  // namespace
}  // namespace xxj::dektool
