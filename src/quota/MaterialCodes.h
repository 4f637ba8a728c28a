#pragma once
// The materials of a quota library by code, as TDekProject::FindItemByCode
// finds them, held as codes and ids alone. A price import looks every
// package row up by code but changes no material: read straight from the
// stored table, the materials are never loaded as rows, and a save stores
// their table again as it was stored.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xxj {

class TDekProject;

class TMaterialCodes {
 public:
  // The codes of the project's materials: from its rows when they are
  // loaded already or the stored table does not read row by row, otherwise
  // from the stored table, leaving it unloaded.
  explicit TMaterialCodes(TDekProject& project);

  // The ID of the material whose code is exactly code, when FindItemByCode
  // finds that one.
  std::optional<int32_t> IdOf(std::string_view code) const;

 private:
  struct Material {
    int32_t id;
    std::string code;
  };

  bool ReadStoredTable(TDekProject& project);

  std::vector<Material> byCode_;  // in the order ItemsByCode sorts them
};

}  // namespace xxj
