// dektool schema: every registered row class, then the detail and package row
// classes, each with its properties in index order (name, type letter, column
// name), as JSON.

#include <ostream>

#include "Command.h"
#include "quota/DekObjects.h"
#include "quota/RowClassRegistry.h"

namespace xxj::dektool {
namespace {

// Matches by the address of the row-class object rather than by name; returns null when no table
// in DekTables uses the class, and WriteClass then leaves out the table, list and loadKey keys.
const TDekTableInfo* TableOf(const TRowClass& cls) {
  for (const TDekTableInfo& table : DekTables())
    if (&table.rowClass() == &cls) return &table;
  return nullptr;
}

void WriteClass(const TRowClass& cls, bool registered, bool last, std::ostream& out) {
  // A row is made only to read its catalogue and its column names; the unique_ptr frees it when
  // WriteClass returns.
  const std::unique_ptr<TBaseDek> row = cls.Create();
  const TClsInfo& info = row->Catalogue();
  // cls.Parent() is dereferenced with no check, so each class given here needs a parent class.
  out << "    {\"class\": \"" << cls.Name() << "\", \"base\": \"" << cls.Parent()->Name()
      << "\", \"registered\": " << (registered ? "true" : "false");
  if (const TDekTableInfo* table = TableOf(cls)) {
    out << ", \"table\": \"" << table->tableName << "\", \"list\": \"" << table->listProperty
        << "\", \"loadKey\": ";
    // loadKey is a character pointer, so a null one is written as JSON null instead of a quoted
    // string.
    if (table->loadKey)
      out << "\"" << table->loadKey << "\"";
    else
      out << "null";
  }
  out << ", \"propertyCount\": " << info.Count() << ",\n     \"properties\": [";
  for (int i = 0; i < info.Count(); ++i) {
    const TClsProp& prop = info.Props(i);
    // The separator goes before every property but the first, which keeps the array free of a
    // trailing comma.
    out << (i ? ", " : "") << "{\"name\": \"" << prop.name << "\", \"type\": \""
        << TypeLetter(prop.type) << "\", \"column\": \"" << row->PropToColumn(prop.name) << "\"}";
  }
  // last decides whether a comma follows this object, so only the final class of the array goes
  // without one.
  out << "]}" << (last ? "\n" : ",\n");
}

int RunSchema(Machine&, const std::vector<std::string>&, std::ostream& out, std::ostream&) {
  const std::vector<const TRowClass*> registered = RegisteredRowClasses();
  const TRowClass* others[] = {&TDek_TGLJZM_DJ::ClassRef(), &TDek_TGLZMGC::ClassRef(),
                               &TDek_TXXJ_Ex::ClassRef()};
  out << "{\n  \"registeredCount\": " << registered.size() << ",\n  \"classes\": [\n";
  for (const TRowClass* cls : registered) WriteClass(*cls, true, false, out);
  // Registered classes are never last because these three always follow them; only the third is
  // written as last, while registeredCount counts just the registered ones.
  for (const TRowClass* cls : others) WriteClass(*cls, false, cls == others[2], out);
  out << "  ]\n}\n";
  return kOk;
}

CommandAction DefineSchema(CLI::App& command) {
  return WithArguments(command, {}, &RunSchema);
}

const CommandRegistration registration(
    {"schema", "every row class with its properties (name, type, column), JSON", &DefineSchema});

}  // namespace
}  // namespace xxj::dektool
