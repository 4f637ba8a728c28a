#pragma once
// Whole lists of rows and the tables that store them: a list written into a
// matrix or straight into a table's stream form, and read back from either.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "quota/BaseDekClasses.h"

namespace xxj {

class TFileDB;

// Writes every row of `list`, in order, into a matrix created empty; the
// column-to-property map is computed once for the whole list.
void SaveRowsToMatrix(const TCustomObjList& list, TMatrix& matrix);
void SaveRowsToMatrix(const std::vector<TCustomObject*>& rows, TMatrix& matrix);
// The stream form of every row of a non-empty `list`, in order: the form
// SaveRowsToMatrix and TMatrix::SaveToStream give, written row by row without
// a matrix of the whole list into memory of exactly its size. Returns the
// row count; tableName only names the table in errors.
uint32_t SaveRowsToForm(const TCustomObjList& list, std::string_view tableName, TMemStream& form);
// The same form, from an owning list not needed afterwards: each row is
// deleted as soon as its record is written, so a large table is not held
// whole both as rows and as its form. The list ends empty, also on error.
uint32_t MoveRowsToForm(TCustomObjList& list, std::string_view tableName, TMemStream& form);
// Stores that form as table tableName of db.
void WriteRowsToTable(const TCustomObjList& list, TFileDB& db, std::string_view tableName);
// Reads every row of `matrix`, from the first to the last, into new rows of
// `rowClass` appended with AddObj; columns are matched to properties once for
// the whole table.
void LoadRowsFromMatrix(TMatrix& matrix, const TRowClass& rowClass, TCustomObjList& list);
// The same rows, read straight from the bytes of a stored stream form when it
// is exactly what a matrix of rowClass's own columns writes (IsWrittenForm)
// and every column goes into its property unconverted: no matrix of the
// whole table is built. False, with list unchanged, for any other form.
// Every few megabytes it tells doneWith, when given, how many bytes at the
// front of the form it will not read again.
bool LoadRowsFromForm(const uint8_t* form, int64_t size, const TRowClass& rowClass,
                      TCustomObjList& list, const std::function<void(int64_t)>& doneWith = {});
// The rows LoadRowsFromForm would make, each read in turn into one row of
// rowClass and handed to visitRow, none kept; of each row only the
// properties props (indexes) are read. False for a form LoadRowsFromForm
// does not read, maybe after some rows were handed over.
bool VisitRowsOfForm(const uint8_t* form, int64_t size, const TRowClass& rowClass,
                     const std::vector<int>& props,
                     const std::function<void(const TBaseDek&)>& visitRow);
// Appends the rows of table tableName of db to list: straight from its
// stream form where LoadRowsFromForm can, through a matrix otherwise. False
// when the table is absent or damaged.
bool LoadTableRows(TFileDB& db, std::string_view tableName, const TRowClass& rowClass,
                   TCustomObjList& list);
// Whether a stored stream form is exactly what loading it as rows of
// rowClass, sorting them on loadKey (none: no sort) and writing them back
// would store: then the form itself can be stored again without making rows.
// rowCount receives the rows of such a form.
bool IsRowTableForm(const uint8_t* form, int64_t size, const TRowClass& rowClass,
                    const char* loadKey, bool loadKeyCaseSensitive, uint32_t& rowCount);

}  // namespace xxj
