#pragma once
// The row base of the persistent row framework. A row class declares its
// properties once, in order, with their types (RowCatalogue.h); that
// declaration is the table schema. A row keeps its values typed in one block
// laid out by the catalogue and maps itself onto column tables (TMatrix).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quota/RowCatalogue.h"
#include "quota/uObjList.h"

namespace xxj {

class TBaseDek;
class TFileDB;
class TMemStream;
struct TFormValue;
class TClsInfo;

// The property index that belongs to one matrix column while a list of rows
// is written or read (-1: none), and how the cell travels, decided once per
// table from the column and property types.
struct TtmpCol {
  enum Step : uint8_t { Skip, Blob, Int, Float, Str, Bool, Convert };
  int propIndex;
  Step step = Convert;
};

// The base of every table row.
class TBaseDek : public TCustomObject {
 public:
  static constexpr int PropCount = 0;
  static const TRowClass& ClassRef();

  ~TBaseDek() override;
  TBaseDek(const TBaseDek&) = delete;

  // A row made with new carries its value block right behind the object: one
  // allocation per row, from the thread's open RowArena if any. A row made
  // otherwise (on the stack) gets a block of its own.
  static void* AllocateRow(std::size_t size, const TRowClass& cls);
  static void operator delete(void* row);
  TBaseDek& operator=(const TBaseDek&) = delete;

  int32_t GetIntValue(int index) const override;
  int64_t GetInt64Value(int index) const override;
  double GetFloatValue(int index) const override;
  std::string GetStrValue(int index) const override;
  std::u16string GetWideStrValue(int index) const override;
  std::string_view GetStrView(int index) const override;
  void SetIntValue(int index, int32_t value) override;
  void SetInt64Value(int index, int64_t value) override;
  void SetFloatValue(int index, double value) override;
  void SetStrValue(int index, std::string_view value) override;
  void SetWideStrValue(int index, std::u16string_view value) override;
  TPropTypeKind PropKind(int index) const override;
  int PropIndex(std::string_view name) const override;
  void SaveToMatrix(TMatrix& matrix) override;
  void LoadFromMatrix(TMatrix& matrix) override;
  void DefineColumns(TMatrix& matrix) override;
  const TRowClass& ClassType() const override { return info_->ClassType(); }

  // Property name of a column (or nested-row field) name, and back. Identity
  // except for a class with a column alias: "Unit" <-> "Unit_".
  virtual std::string ColumnToProp(std::string_view name) const;
  virtual std::string PropToColumn(std::string_view name) const;

  const TClsInfo& Catalogue() const { return *info_; }
  // The memory stream held by an object-typed property, or none.
  TMemStream* StreamValue(int index) const;
  // The row list held by a list-typed property, or none.
  TDekObjList* ListValue(int index) const;

  // By name with the platform's variant conversion; an unknown name raises
  // "Property <name> does not exist".
  Variant GetPropValue(std::string_view name) const;
  void SetPropValue(std::string_view name, const Variant& value);

  void CopyTo(TBaseDek& destination) const;
  std::unique_ptr<TBaseDek> Clone() const;

  // The column map shared by the rows of one whole-list save; none otherwise.
  void SetColumnMap(const std::vector<TtmpCol>* map) { columnMap_ = map; }
  // The column map of `matrix` for rows of this class: one entry per column.
  std::vector<TtmpCol> MapColumns(const TMatrix& matrix) const;
  // Appends the values of this row's stream-form record, the columns'
  // types given, as SaveToMatrix through map and the matrix write them. Every
  // step of the map is Skip, Int, Float, Str or Bool.
  void AppendRecordValues(const std::vector<TtmpCol>& map, const std::vector<int>& types,
                          std::string& record) const;
  // Reads the current row of `matrix` through a map made by MapColumns.
  void LoadMapped(TMatrix& matrix, const std::vector<TtmpCol>& map);
  // Reads one row record of a stored stream form through a map made by
  // MapColumns for the form's columns; none of its steps may be Convert.
  // text is scratch space for descrambling.
  void LoadFormValues(const std::vector<TFormValue>& values, const std::vector<TtmpCol>& map,
                      std::string& text);

  // The value block, for comparisons that read many rows of one class.
  const std::byte* ValueBlock() const { return values_; }

 protected:
  explicit TBaseDek(const TRowClass& cls);

 private:
  const TClsProp& Prop(int index) const;
  const TClsProp& PropOfKind(int index, bool (*accepts)(TPropType), const char* what) const;
  void* Slot(const TClsProp& prop) const { return values_ + prop.offset; }
  bool OwnsBlock() const;
  void SetPropFromVariant(int index, const Variant& value);
  void FreeObjects();

  const TClsInfo* info_;
  const std::vector<TtmpCol>* columnMap_ = nullptr;
  std::byte* values_ = nullptr;
  // Text block: one cumulative end offset per string property, then the bytes.
  char* texts_ = nullptr;
};

}  // namespace xxj

// --- Declaring row classes -------------------------------------------------
// A class's properties are an X-macro list of P(Name, Type) entries; one
// XXJ_DECLARE_ROW_CLASS in a header gives the class its property-index
// constants (Cls::Name), and one XXJ_DEFINE_ROW_CLASS in a source file its
// run-time class.

#define XXJ_ROW_PROP_INDEX(name, type) name,
#define XXJ_ROW_PROP_DECL(name, type) {#name, ::xxj::TPropType::type},

#define XXJ_DECLARE_ROW_CLASS(Cls, Base, PROPS)                                           \
  class Cls : public Base {                                                               \
   public:                                                                                \
    enum : int { FirstProp_ = Base::PropCount - 1, PROPS(XXJ_ROW_PROP_INDEX) PropCount }; \
    static const ::xxj::TRowClass& ClassRef();                                            \
    static void* operator new(std::size_t size) {                                         \
      return ::xxj::TBaseDek::AllocateRow(size, ClassRef());                              \
    }                                                                                     \
    Cls() : Base(ClassRef()) {}                                                           \
                                                                                          \
   protected:                                                                             \
    explicit Cls(const ::xxj::TRowClass& cls) : Base(cls) {}                              \
  }

#define XXJ_DEFINE_ROW_CLASS(Cls, Base, PROPS, alias)                                            \
  const ::xxj::TRowClass& Cls::ClassRef() {                                                      \
    static constexpr ::xxj::TPropDecl props[] = {                                                \
        PROPS(XXJ_ROW_PROP_DECL){nullptr, ::xxj::TPropType::Integer}};                           \
    static const ::xxj::TRowClass cls(                                                           \
        #Cls, &Base::ClassRef(), std::span<const ::xxj::TPropDecl>(props, std::size(props) - 1), \
        []() -> std::unique_ptr<::xxj::TBaseDek> { return std::make_unique<Cls>(); }, alias);    \
    return cls;                                                                                  \
  }
