// Scaffolding until the legacy engine lands: it refuses to run.
#include "app/udmDek.h"

#include "support/Errors.h"

namespace xxj {

struct TdmDek::LegacyDatabase {};

TdmDek::TdmDek() = default;
TdmDek::~TdmDek() = default;

bool TdmDek::ListQuotaDatabases(const std::string&, std::vector<std::string>&) {
  throw Exception("legacy engine is not built yet");
}

bool TdmDek::ImportIntoLegacyInstall(TXxjFile&, const std::string&, ReportLines&,
                                     const std::string&) {
  throw Exception("legacy engine is not built yet");
}

int TdmDek::ExecSQL(const std::string&) { throw Exception("legacy engine is not built yet"); }

}  // namespace xxj
