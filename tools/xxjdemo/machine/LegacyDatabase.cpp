// A 2006 quota database: the tables the legacy import changes, filled with
// the demo's materials and their prices.

#include <array>

#include "Demo.h"
#include "platform/Machine.h"
#include "platform/NewLegacyDatabase.h"
#include "support/services/FileRoutines.h"

namespace xxj::xxjdemo {

void WriteLegacyDatabase(Machine& machine, const std::string& path, int libraryId,
                         const std::vector<Material>& materials) {
  machine.ForceDirectories(ExtractFilePath(path));
  NewLegacyDatabase db(machine.ToUnixPath(path), libraryId);
  for (const Material& m : materials)
    db.AddMaterial({m.id, m.code, m.name, m.spec, m.unit, m.kind, m.quotaPrice});
  // Five whole years and 2026 up to August; later months wait for the packages.
  for (const Material& m : materials) {
    for (int year = 2021; year <= 2026; ++year) {
      const int months = year == 2026 ? 8 : 12;
      std::array<double, 12> prices{};
      double sum = 0;
      for (int month = 1; month <= months; ++month) {
        prices[month - 1] = MarketPrice(m, year, month);
        sum += prices[month - 1];
      }
      db.AddPrices(m.id, year, prices, sum / 12);
    }
  }
  db.Finish();
}

}  // namespace xxj::xxjdemo
