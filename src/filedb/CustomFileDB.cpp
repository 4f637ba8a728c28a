/*
 * Loads a table's rows into a list of objects of the given row class through LoadTableRows.
 */
#include "filedb/CustomFileDB.h"

#include "quota/BaseDekClasses.h"

namespace xxj {

void TCustomFileDB::LoadObjects(std::string_view tableName, TCustomObjList& list,
                                const TRowClass& itemClass) {
  LoadTableRows(*this, tableName, itemClass, list);
}

}  // namespace xxj
