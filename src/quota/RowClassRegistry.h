#pragma once
// The row classes the program knows by name.

#include <string_view>
#include <vector>

#include "quota/RowCatalogue.h"

namespace xxj {

// The class registry: classes found by name (ASCII case ignored) and created
// through their virtual constructor. The quota library table classes are
// registered before the first lookup.
void RegisterRowClass(const TRowClass& cls);
const TRowClass* FindRowClass(std::string_view name);
std::vector<const TRowClass*> RegisteredRowClasses();

// True when the object is of the class, or when its class or one of its
// ancestors has the class's name (blanks trimmed, ASCII case ignored).
bool InheritsFromClassName(const TCustomObject* object, const TRowClass& cls);

}  // namespace xxj
