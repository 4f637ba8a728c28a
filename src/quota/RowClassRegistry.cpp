/*
 * Keeps a process-wide list of row classes that is filled lazily. Each lookup first makes sure the
 * quota library table classes are registered, then scans the list by name.
 */
#include "quota/RowClassRegistry.h"

#include <algorithm>

#include "support/base/TextEncoding.h"
#include "support/base/TextRoutines.h"

namespace xxj {

void RegisterDekObjects();  // DekObjects.cpp: the quota library table classes

namespace {

struct RegistryEntry {
  std::vector<const TRowClass*> classes;
};

RegistryEntry& Registry() {
  static RegistryEntry registry;
  return registry;
}

}  // namespace

void RegisterRowClass(const TRowClass& cls) {
  auto& classes = Registry().classes;
  // Registering the same class object twice is ignored. Registration order is kept, and
  // FindRowClass returns the first match in that order.
  if (std::find(classes.begin(), classes.end(), &cls) == classes.end()) classes.push_back(&cls);
}

namespace {
void EnsureTablesRegistered() {
  // Because this is a function-local static initializer, RegisterDekObjects runs once, on the
  // first lookup, even with concurrent callers.
  static const bool done = (RegisterDekObjects(), true);
  (void)done;
}
}  // namespace

const TRowClass* FindRowClass(std::string_view name) {
  EnsureTablesRegistered();
  for (const TRowClass* cls : Registry().classes)
    if (SameTextAscii(cls->Name(), name)) return cls;
  return nullptr;
}

std::vector<const TRowClass*> RegisteredRowClasses() {
  EnsureTablesRegistered();
  return Registry().classes;
}

bool InheritsFromClassName(const TCustomObject* object, const TRowClass& cls) {
  if (!object) return false;
  const TRowClass& own = object->ClassType();
  if (own.InheritsFrom(cls)) return true;
  // Falls back to comparing names along the object's own chain, so a class that is a different
  // object but carries the same name still matches.
  for (const TRowClass* c = &own; c; c = c->Parent())
    if (SameTextTrimmed(c->Name(), cls.Name())) return true;
  return false;
}

}  // namespace xxj
