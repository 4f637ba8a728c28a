#include "quota/StoredRowTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "filedb/MatrixData.h"
#include "filedb/MemStream.h"
#include "filedb/VelDatabase.h"
#include "quota/RowArena.h"
#include "support/base/Errors.h"
#include "support/base/LittleEndian.h"
#include "support/base/TextEncoding.h"

namespace xxj {

namespace {

// Writes rows into the current row of a matrix, defining the columns from the
// first row and computing the column-to-property map once for them.
class TRowStorer {
 public:
  explicit TRowStorer(TMatrix& matrix) : matrix_(matrix) {}

  // Defines the columns if there are none yet; true when the row will be
  // written through the shared map (every mapped column set, the others never).
  bool Prepare(TCustomObject& object) {
    TBaseDek* row = dynamic_cast<TBaseDek*>(&object);
    if (matrix_.ColumnCount() == 0) {
      map_.clear();
      object.DefineColumns(matrix_);
      mapClass_ = row ? &row->ClassType() : nullptr;
      if (row) map_ = row->MapColumns(matrix_);
    }
    return row && &row->ClassType() == mapClass_;
  }

  void Store(TCustomObject& object) {
    TBaseDek* row = dynamic_cast<TBaseDek*>(&object);
    if (!row) {
      object.SaveToMatrix(matrix_);
      return;
    }
    // A row of another class would read the map's indexes as its own: it goes by name.
    row->SetColumnMap(&row->ClassType() == mapClass_ ? &map_ : nullptr);
    try {
      row->SaveToMatrix(matrix_);
    } catch (...) {
      row->SetColumnMap(nullptr);
      throw;
    }
    row->SetColumnMap(nullptr);
  }

  // The row when it is of the map's class, so Store writes it through the map.
  const TBaseDek* MappedRow(const TCustomObject& object) const {
    // Only a row of a row class (a TBaseDek) names the map's class.
    return mapClass_ != nullptr && &object.ClassType() == mapClass_
               ? static_cast<const TBaseDek*>(&object)
               : nullptr;
  }
  const std::vector<TtmpCol>& Map() const { return map_; }

 private:
  TMatrix& matrix_;
  std::vector<TtmpCol> map_;
  const TRowClass* mapClass_ = nullptr;
};

// A list in a one-row matrix, row by row: the row is rebuilt from fresh
// cells unless it is the map's class again, which sets every column the last
// such row set and leaves the same ones alone. Blob cells add to what they
// hold, so a table with a blob column always starts from fresh cells.
class TRowRecords {
 public:
  explicit TRowRecords(const std::vector<TCustomObject*>& rows) : rows_(rows), storer_(matrix_) {}

  // False when the first row defines no columns: later rows would define them
  // and the rows before would gain cells, which only a whole matrix can show.
  bool Usable() {
    if (rows_.empty()) return false;
    storer_.Prepare(*rows_.front());
    for (int i = 0; i < matrix_.ColumnCount(); ++i)
      if (dynamic_cast<const TMBlobColumn*>(&matrix_.Columns(i))) canReuse_ = false;
    for (const TtmpCol& entry : storer_.Map()) {
      if (entry.step == TtmpCol::Convert) sizeFromRows_ = false;
      if (entry.step == TtmpCol::Convert || entry.step == TtmpCol::Blob) direct_ = false;
    }
    return matrix_.ColumnCount() > 0;
  }
  TMatrix& Matrix() { return matrix_; }

  // The size of row index's record. A row of the map's class is sized from
  // the values the map would store, without storing them: texts and blobs by
  // their length, every other cell by its column type.
  int64_t RecordSize(size_t index, const std::vector<int>& types) {
    const TBaseDek* row = sizeFromRows_ ? storer_.MappedRow(*rows_[index]) : nullptr;
    const std::vector<TtmpCol>& map = storer_.Map();
    int64_t size = 1 + 4;
    for (size_t c = 0; row && c < map.size(); ++c) {
      switch (map[c].step) {
        case TtmpCol::Str:
          size += 4 + static_cast<int64_t>(row->GetStrView(map[c].propIndex).size());
          break;
        case TtmpCol::Blob:
          if (TMemStream* blob = row->StreamValue(map[c].propIndex))
            size += 4 + blob->Size();
          else
            row = nullptr;  // stored by name: measured below
          break;
        default:
          size += types[c] == kBoolColumnType                                       ? 1
                  : types[c] == kFloatColumnType || types[c] == kDateTimeColumnType ? 8
                                                                                    : 4;
          break;
      }
    }
    if (row) return size;
    Load(index);
    return matrix_.CurrentRowRecordSize(types);
  }

  // Appends row index's record to form, whose size is the record's offset.
  void Write(size_t index, const std::vector<int>& types, TMemStream& form, std::string& record) {
    const TBaseDek* row = direct_ ? storer_.MappedRow(*rows_[index]) : nullptr;
    if (row == nullptr) {
      Load(index);
      matrix_.WriteCurrentRowRecord(form, form.Size(), types, record);
      return;
    }
    // Straight from the row's values: the same bytes, without the matrix.
    record.assign(1, static_cast<char>(kRowRecordMarker));
    record.append(4, '\0');
    row->AppendRecordValues(storer_.Map(), types, record);
    StoreLE(record.data() + 1,
            static_cast<uint32_t>(form.Size() + static_cast<int64_t>(record.size())));
    form.WriteBuffer(record.data(), static_cast<int64_t>(record.size()));
  }

  void Load(size_t index) {
    TCustomObject& object = *rows_[index];
    const bool mapped = storer_.Prepare(object);
    if (!(mapped && reusable_) || matrix_.IsEmpty()) {
      matrix_.ClearRows();
      matrix_.Append();
    }
    storer_.Store(object);
    reusable_ = mapped && canReuse_;
  }

 private:
  const std::vector<TCustomObject*>& rows_;
  TMatrix matrix_;
  TRowStorer storer_;
  bool canReuse_ = true;
  bool reusable_ = false;
  bool sizeFromRows_ = true;
  bool direct_ = true;  // rows of the map's class write their own records
};

}  // namespace

void SaveRowsToMatrix(const TCustomObjList& list, TMatrix& matrix) {
  SaveRowsToMatrix(list.List(), matrix);
}

void SaveRowsToMatrix(const std::vector<TCustomObject*>& rows, TMatrix& matrix) {
  TRowStorer storer(matrix);
  constexpr size_t kAhead = 16;
  for (size_t i = 0; i < rows.size(); ++i) {
    // A sorted list visits its rows out of allocation order: fetch the rows
    // a few steps ahead so that their memory is there when they are written.
    if (i + kAhead < rows.size()) {
      const char* ahead = reinterpret_cast<const char*>(rows[i + kAhead]);
      __builtin_prefetch(ahead);
      __builtin_prefetch(ahead + 64);
      __builtin_prefetch(ahead + 128);
    }
    storer.Prepare(*rows[i]);
    matrix.Append();
    storer.Store(*rows[i]);
  }
}

namespace {

// The stream form of rows (see SaveRowsToForm). Given released, the rows
// are deleted in order as soon as each record is written, and released
// counts those gone.
uint32_t WriteRowsForm(const std::vector<TCustomObject*>& rows, std::string_view tableName,
                       TMemStream& form, size_t* released) {
  form.Clear();
  TRowRecords records(rows);
  if (!records.Usable()) {
    TMatrix matrix;
    SaveRowsToMatrix(rows, matrix);
    matrix.SaveToStream(form);
    return static_cast<uint32_t>(matrix.RowCount());
  }
  const size_t count = rows.size();
  TMatrix& matrix = records.Matrix();
  const std::vector<int> types = matrix.ColumnTypes();
  // Sized first, so the form is built in memory of exactly its size.
  int64_t size = matrix.StreamHeadSize();
  for (size_t i = 0; i < count; ++i) size += records.RecordSize(i, types);
  if (size > std::numeric_limits<uint32_t>::max())
    throw Exception("The table " + std::string(tableName) + " is too large for its stream form");
  form.ReserveExactly(size);
  matrix.WriteStreamHead(form, static_cast<uint32_t>(size), static_cast<uint32_t>(count));
  std::string record;
  for (size_t i = 0; i < count; ++i) {
    records.Write(i, types, form, record);
    if (released != nullptr) {
      delete rows[i];
      ++*released;
    }
  }
  // The head announces the size: any other amount is a table that would not
  // read back.
  if (form.Size() != size)
    throw Exception("The table " + std::string(tableName) + " came out at " +
                    std::to_string(form.Size()) + " bytes instead of " + std::to_string(size));
  return static_cast<uint32_t>(count);
}

}  // namespace

uint32_t SaveRowsToForm(const TCustomObjList& list, std::string_view tableName, TMemStream& form) {
  return WriteRowsForm(list.List(), tableName, form, nullptr);
}

uint32_t MoveRowsToForm(TCustomObjList& list, std::string_view tableName, TMemStream& form) {
  list.AssertOwns(true);
  // The rows leave the list first; whatever happens, each is deleted once.
  struct Taken {
    std::vector<TCustomObject*> rows;
    size_t released = 0;
    ~Taken() {
      for (size_t i = released; i < rows.size(); ++i) delete rows[i];
    }
  } taken{list.List()};
  list.ReplaceRows({});
  return WriteRowsForm(taken.rows, tableName, form, &taken.released);
}

void WriteRowsToTable(const TCustomObjList& list, TFileDB& db, std::string_view tableName) {
  TMemStream form;
  const uint32_t rowCount = SaveRowsToForm(list, tableName, form);
  db.WriteTableForm(tableName, form.Memory(), form.Size(), rowCount);
}

bool IsRowTableForm(const uint8_t* form, int64_t size, const TRowClass& rowClass,
                    const char* loadKey, bool loadKeyCaseSensitive, uint32_t& rowCount) {
  if (!rowClass.CanCreate()) return false;
  const std::unique_ptr<TBaseDek> prototype = rowClass.Create();
  TMatrix schema;
  prototype->DefineColumns(schema);
  if (schema.ColumnCount() == 0) return false;
  const std::vector<TtmpCol> map = prototype->MapColumns(schema);
  // Every column must carry its value into the row and back unchanged; the
  // blob column of a property that holds no stream is written back empty.
  std::vector<int> emptyColumns;
  for (size_t c = 0; c < map.size(); ++c) {
    if (map[c].step == TtmpCol::Convert) return false;
    if (map[c].step != TtmpCol::Skip) continue;
    if (!dynamic_cast<const TMBlobColumn*>(&schema.Columns(static_cast<int>(c)))) return false;
    emptyColumns.push_back(static_cast<int>(c));
  }
  // Loading sorts on the load key: only keys strictly increasing in the
  // sort's own order leave every row where it is.
  int keyColumn = -1;
  TPropType keyType = TPropType::Integer;
  if (loadKey) {
    const int keyProp = prototype->PropIndex(loadKey);
    for (size_t c = 0; keyProp >= 0 && c < map.size() && keyColumn < 0; ++c)
      if (map[c].propIndex == keyProp) keyColumn = static_cast<int>(c);
    if (keyColumn < 0) return false;
    keyType = prototype->Catalogue().Props(keyProp).type;
    if (keyType != TPropType::Integer && keyType != TPropType::String &&
        KindOfType(keyType) != ptkFloat)
      return false;
  }
  bool first = true;
  int32_t lastInteger = 0;
  double lastFloat = 0;
  std::string lastText;
  std::string text;
  const auto keepsRow = [&](const std::vector<TFormValue>& values) {
    for (const int c : emptyColumns)
      if (values[static_cast<size_t>(c)].size != 0) return false;
    if (keyColumn < 0) return true;
    const TFormValue& key = values[static_cast<size_t>(keyColumn)];
    bool increasing = true;
    if (keyType == TPropType::Integer) {
      int32_t value = 0;
      std::memcpy(&value, key.data, 4);
      increasing = first || lastInteger < value;
      lastInteger = value;
    } else if (keyType == TPropType::String) {
      text.assign(reinterpret_cast<const char*>(key.data), static_cast<size_t>(key.size));
      ScrambleBytes(text.data(), text.size());
      increasing = first || (loadKeyCaseSensitive ? std::string_view(lastText).compare(text) < 0
                                                  : CompareTextAscii(lastText, text) < 0);
      lastText.swap(text);
    } else {
      double value = 0;
      std::memcpy(&value, key.data, 8);
      increasing = !std::isnan(value) && (first || lastFloat < value);
      lastFloat = value;
    }
    first = false;
    return increasing;
  };
  return IsWrittenForm(form, size, schema, keepsRow, rowCount);
}

void LoadRowsFromMatrix(TMatrix& matrix, const TRowClass& rowClass, TCustomObjList& list) {
  list.AssertOwns(true);
  const RowArena arena;
  std::vector<TtmpCol> map;
  bool mapped = false;
  for (matrix.First(); !matrix.Eof(); matrix.Next()) {
    std::unique_ptr<TBaseDek> row = rowClass.Create();
    if (!mapped) {
      map = row->MapColumns(matrix);
      mapped = true;
    }
    row->LoadMapped(matrix, map);
    list.AddObj(std::unique_ptr<TCustomObject>(row.release()));
  }
}

namespace {

// The columns rowClass writes and how each goes into its property; false
// when a column needs converting, which only a matrix does.
bool MapFormColumns(TBaseDek& prototype, TMatrix& schema, std::vector<TtmpCol>& map) {
  prototype.DefineColumns(schema);
  if (schema.ColumnCount() == 0) return false;
  map = prototype.MapColumns(schema);
  return std::none_of(map.begin(), map.end(),
                      [](const TtmpCol& entry) { return entry.step == TtmpCol::Convert; });
}

}  // namespace

bool LoadRowsFromForm(const uint8_t* form, int64_t size, const TRowClass& rowClass,
                      TCustomObjList& list, const std::function<void(int64_t)>& doneWith) {
  if (!rowClass.CanCreate()) return false;
  const std::unique_ptr<TBaseDek> prototype = rowClass.Create();
  TMatrix schema;
  std::vector<TtmpCol> map;
  if (!MapFormColumns(*prototype, schema, map)) return false;
  // The rows made so far, freed unless the list takes them.
  struct Made {
    std::vector<TCustomObject*> rows;
    ~Made() {
      for (TCustomObject* row : rows) delete row;
    }
  } made;
  // Room for the rows the head announces, at most one per five bytes.
  const int64_t headSize = schema.StreamHeadSize();
  if (size >= headSize)
    made.rows.reserve(
        std::min<uint32_t>(LoadLE<uint32_t>(form + headSize - 4), static_cast<uint32_t>(size / 5)));
  std::string text;
  uint32_t rowCount = 0;
  constexpr int64_t kDoneStep = int64_t{4} << 20;
  int64_t told = 0;
  const RowArena arena;
  const bool whole = IsWrittenForm(
      form, size, schema,
      [&](const std::vector<TFormValue>& values) {
        std::unique_ptr<TBaseDek> row = rowClass.Create();
        row->LoadFormValues(values, map, text);
        made.rows.push_back(row.get());
        row.release();
        // The walk goes on after this row's values; the bytes before them
        // are read no more.
        if (doneWith && !values.empty() && values.front().data - form >= told + kDoneStep) {
          told = values.front().data - form;
          doneWith(told);
        }
        return true;
      },
      rowCount);
  if (!whole) return false;
  list.AssertOwns(true);
  if (list.Count() == 0 && list.Compare() == nullptr) {
    // An empty list that keeps no order of its own takes the array of rows as
    // it is: a large table's rows are not listed twice while the table loads.
    list.ReplaceRows(std::exchange(made.rows, {}));
    return true;
  }
  for (TCustomObject*& row : made.rows)
    list.AddObj(std::unique_ptr<TCustomObject>(std::exchange(row, nullptr)));
  return true;
}

bool VisitRowsOfForm(const uint8_t* form, int64_t size, const TRowClass& rowClass,
                     const std::vector<int>& props,
                     const std::function<void(const TBaseDek&)>& visitRow) {
  if (!rowClass.CanCreate()) return false;
  const std::unique_ptr<TBaseDek> row = rowClass.Create();
  TMatrix schema;
  std::vector<TtmpCol> map;
  if (!MapFormColumns(*row, schema, map)) return false;
  // The other properties are left as they are: nobody reads them.
  for (TtmpCol& entry : map)
    if (std::find(props.begin(), props.end(), entry.propIndex) == props.end())
      entry.step = TtmpCol::Skip;
  std::string text;
  uint32_t rowCount = 0;
  return IsWrittenForm(
      form, size, schema,
      [&](const std::vector<TFormValue>& values) {
        row->LoadFormValues(values, map, text);
        visitRow(*row);
        return true;
      },
      rowCount);
}

bool LoadTableRows(TFileDB& db, std::string_view tableName, const TRowClass& rowClass,
                   TCustomObjList& list) {
  TMemStream form;
  if (!db.ReadTableForm(tableName, form)) return false;
  // A large table's form goes as its rows are made: the two are never held
  // whole at once.
  bool released = false;
  const auto release = [&form, &released](int64_t done) {
    form.ReleaseFront(done);
    released = true;
  };
  if (LoadRowsFromForm(form.Memory(), form.Size(), rowClass, list, release)) return true;
  // The matrix reads the form from its start.
  if (released && !db.ReadTableForm(tableName, form)) return false;
  const std::unique_ptr<TMatrix> matrix = TFileDB::TableFromForm(form);
  if (!matrix) return false;
  form.Clear();
  LoadRowsFromMatrix(*matrix, rowClass, list);
  return true;
}

}  // namespace xxj
