/*
 * Gives row objects property access by index through Variants, compares rows on one or more
 * properties, and keeps TCustomObjList, a list of row pointers with ordered insertion, sorting,
 * binary search, filtering and bulk assignment. The list records in sortedProp_ the property it
 * was last sorted on. Notify clears it on every add, insert or removal, so IndexOfValue
 * binary-searches only while that order is known to hold and scans otherwise. A compare function
 * installed with SetCompare keeps the rows ordered for AddObj and FindByCompare, and SortBy warns
 * through the machine that SetCompare recorded. Filter results land in result_, a non-owning list
 * that is reused and cleared by each filter call.
 */
#include "quota/uObjList.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "quota/BaseDekClasses.h"
#include "quota/ListQuickSort.h"
#include "support/base/AsciiCase.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "support/services/Trace.h"

namespace xxj {
namespace {

// Used by every name lookup in the list; names are resolved against the first row's class.
[[noreturn]] void NoSuchPropInFilter(std::string_view name) {
  throw Exception(Gbk("找不到属性: ") + std::string(name));
}

// A NaN difference counts as equal, since both tests fail.
int Sign(double d) {
  return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

// A three-way compare without subtraction, so it cannot overflow: CompareNumbers(INT32_MIN, 1)
// gives -1.
template <class T>
int CompareNumbers(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

// A library's price rows load sorted on their material number: the keys are
// read once into an array the sort walks without touching the rows. The same
// partitioning on the same keys leaves the rows in the same order.
void SortOnIntegerKey(std::vector<TCustomObject*>& items, int offset) {
  // Pairs each row with its 4-byte key, read from the row's value block at the key property's
  // offset.
  struct Keyed {
    int32_t key;
    TCustomObject* row;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(items.size());
  for (TCustomObject* row : items) {
    int32_t key;
    // memcpy reads the key without any alignment demand on the block; offset comes from
    // TMultiSort::IntegerKeyOffset.
    std::memcpy(&key, static_cast<const TBaseDek*>(row)->ValueBlock() + offset, 4);
    keyed.push_back({key, row});
  }
  QuickSort(keyed, 0, static_cast<int>(keyed.size()) - 1,
            [](const Keyed& a, const Keyed& b) { return CompareNumbers(a.key, b.key); });
  // Only the row pointers are written back, now in key order.
  for (size_t i = 0; i < items.size(); ++i) items[i] = keyed[i].row;
}

std::vector<std::string_view> NameVector(TNames names) {
  return std::vector<std::string_view>(names.begin(), names.end());
}

// The views point into the strings of `names`, so the result is used only while that vector lives.
std::vector<std::string_view> NameVector(const std::vector<std::string>& names) {
  return std::vector<std::string_view>(names.begin(), names.end());
}

// A filter value as a variant; pointers and objects cannot be compared with a cell.
Variant FilterValue(const TVarRec& value) {
  // Only the kind decides: every kind not listed here, Currency and Variant included, converts
  // through AsVariant.
  switch (value.GetKind()) {
    case TVarRec::Kind::Pointer:
      throw Exception(Gbk("不支持指针过滤！"));
    case TVarRec::Kind::Object:
    case TVarRec::Kind::Class:
    case TVarRec::Kind::Interface:
      throw Exception(Gbk("不支持对象过滤！"));
    default:
      return value.AsVariant();
  }
}

// Like FilterValue, but it also rejects a Variant-kind record, so bulk assignment takes only plain
// values.
Variant AssignedValue(const TVarRec& value) {
  switch (value.GetKind()) {
    case TVarRec::Kind::Pointer:
      throw Exception(Gbk("不支持指针"));
    case TVarRec::Kind::Variant:
      throw Exception(Gbk("不支持！"));
    case TVarRec::Kind::Object:
    case TVarRec::Kind::Class:
    case TVarRec::Kind::Interface:
      throw Exception(Gbk("不支持对象！"));
    default:
      return value.AsVariant();
  }
}

// More values than names is accepted; callers pair values with names by index up to the name
// count.
void RequireValues(size_t names, size_t values) {
  // A short value list would pair a name with no value at all.
  if (values < names)
    throw Exception(Gbk("值的个数少于属性的个数: ") + std::to_string(values) + " < " +
                    std::to_string(names));
}

// The kinds that filters and unsorted scans may compare without regard to case.
bool IsTextKind(TPropTypeKind kind) {
  return kind == ptkString || kind == ptkWString;
}

}  // namespace

// --- TCustomObject ---------------------------------------------------------

std::string TCustomObject::ClassName() const {
  return ClassType().Name();
}

// PropKind picks the getter; wide text comes back converted to GBK, and an unknown kind gives an
// empty variant.
Variant TCustomObject::GetIndexValue(int index) const {
  switch (PropKind(index)) {
    case ptkInteger:
    case ptkClass:
      return Variant(GetIntValue(index));
    case ptkFloat:
      return Variant(GetFloatValue(index));
    case ptkString:
      return Variant(GetStrValue(index));
    case ptkWString:
      return Variant(GbkFromUtf16(GetWideStrValue(index)));
    case ptkInt64: {
      // The variant has no 64-bit kind: a value outside 32 bits travels as a double.
      const int64_t v = GetInt64Value(index);
      // For example, 3000000000 returns as the double 3e9, while -5 stays an int.
      if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
        return Variant(static_cast<int32_t>(v));
      return Variant(static_cast<double>(v));
    }
    case ptkBoolean:
      // Any nonzero stored integer reads as true.
      return Variant(GetIntValue(index) != 0);
    case ptkUnknown:
      break;
  }
  return Variant();
}

// The inverse of GetIndexValue; a property of unknown kind is ignored without error.
void TCustomObject::SetIndexValue(int index, const Variant& value) {
  switch (PropKind(index)) {
    case ptkInteger:
    case ptkClass:
      SetIntValue(index, value.AsInt());
      return;
    case ptkFloat:
      SetFloatValue(index, value.AsDouble());
      return;
    case ptkString:
      SetStrValue(index, value.AsText());
      return;
    case ptkWString:
      SetWideStrValue(index, Utf16FromGbk(value.AsText()));
      return;
    case ptkInt64:
      // Goes through a double and truncates toward zero: 2.9 stores 2 and -2.9 stores -2.
      SetInt64Value(index, static_cast<int64_t>(std::trunc(value.AsDouble())));
      return;
    case ptkBoolean: {
      // A variant true is -1: the absolute value makes it 1.
      const double d = std::trunc(value.AsDouble());
      // For example, -1 stores 1, 5.7 stores 5, and anything above INT32_MAX is clamped to it.
      const double magnitude = std::fabs(d);
      SetIntValue(index, magnitude > std::numeric_limits<int32_t>::max()
                             ? std::numeric_limits<int32_t>::max()
                             : static_cast<int32_t>(magnitude));
      return;
    }
    case ptkUnknown:
      return;
  }
}

Variant TCustomObject::GetValueByName(std::string_view name) const {
  const int index = PropIndex(name);
  // Unlike GetIndexValue, an unknown name throws instead of giving an empty value.
  if (index < 0) throw Exception("no such prop:" + std::string(name));
  return GetIndexValue(index);
}

// --- TVarRec ---------------------------------------------------------------

TVarRec::TVarRec(long long value) : kind_(Kind::Int64) {
  // The kind stays Int64 either way: 5 is held as an int, 1LL << 40 as a double.
  if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max())
    variant_ = Variant(static_cast<int32_t>(value));
  else
    variant_ = Variant(static_cast<double>(value));
}

// The text is held converted to GBK, while the kind still says WideString.
TVarRec::TVarRec(std::u16string_view text)
    : kind_(Kind::WideString), variant_(GbkFromUtf16(text)) {}

TVarRec TVarRec::Currency(double value) {
  return TVarRec(Kind::Currency, Variant(value));
}

// Holds an empty variant plus the pointer; FilterValue and AssignedValue both reject this kind.
TVarRec TVarRec::Interface(const void* pointer) {
  TVarRec v(Kind::Interface, Variant());
  v.pointer_ = pointer;
  return v;
}

// --- TMultiSort ------------------------------------------------------------

int ComparePropValues(TPropTypeKind kind, const TCustomObject& a, const TCustomObject& b, int index,
                      bool caseSensitive) {
  // A three-way compare, -1, 0 or 1, of property `index` on two rows, chosen by kind; a float is
  // compared by the sign of the difference, and an unknown kind throws.
  switch (kind) {
    case ptkFloat:
      return Sign(a.GetFloatValue(index) - b.GetFloatValue(index));
    case ptkString: {
      const std::string_view x = a.GetStrView(index);
      const std::string_view y = b.GetStrView(index);
      // std::string_view::compare may return any magnitude; CompareNumbers against 0 brings it to
      // -1, 0 or 1.
      if (caseSensitive) return CompareNumbers(x.compare(y), 0);
      return CompareNumbers(CompareTextAscii(x, y), 0);
    }
    case ptkWString: {
      // Wide strings are compared by code unit; no table declares one.
      const std::u16string x = a.GetWideStrValue(index);
      const std::u16string y = b.GetWideStrValue(index);
      if (caseSensitive) return CompareNumbers(x.compare(y), 0);
      return CompareFoldedAscii<char16_t>(x, y);
    }
    case ptkInt64:
      return CompareNumbers(a.GetInt64Value(index), b.GetInt64Value(index));
    case ptkInteger:
    case ptkClass:
    case ptkBoolean:
      // Compared by value, not by a 32-bit difference that overflows for
      // keys of opposite sign far apart.
      return CompareNumbers(a.GetIntValue(index), b.GetIntValue(index));
    case ptkUnknown:
      break;
  }
  throw Exception("can't quick sort");
}

// indexes and kinds run in parallel, one kind for each key property, in key order.
TMultiSort::TMultiSort(std::vector<int> indexes, std::vector<TPropTypeKind> kinds,
                       bool caseSensitive)
    : indexes_(std::move(indexes)), kinds_(std::move(kinds)), caseSensitive_(caseSensitive) {}

// Used only after MakeSort has found that every row shares one catalogue. Integer and double or
// date keys are read straight from each value block at the catalogue's offset, with no virtual
// getter; other types go through ComparePropValues. The first key that differs decides.
int TMultiSort::CompareUniform(const TCustomObject* a, const TCustomObject* b) const {
  const auto& x = static_cast<const TBaseDek&>(*a);
  const auto& y = static_cast<const TBaseDek&>(*b);
  for (size_t k = 0; k < indexes_.size(); ++k) {
    const TClsProp& prop = uniform_->Props(indexes_[k]);
    int r = 0;
    switch (prop.type) {
      case TPropType::Integer: {
        int32_t u, v;
        std::memcpy(&u, x.ValueBlock() + prop.offset, 4);
        std::memcpy(&v, y.ValueBlock() + prop.offset, 4);
        r = CompareNumbers(u, v);
        break;
      }
      case TPropType::Double:
      case TPropType::DateTime: {
        double u, v;
        std::memcpy(&u, x.ValueBlock() + prop.offset, 8);
        std::memcpy(&v, y.ValueBlock() + prop.offset, 8);
        r = Sign(u - v);
        break;
      }
      default:
        // Only this fallback uses kinds_; the fast cases trust the catalogue's type.
        r = ComparePropValues(kinds_[k], x, y, indexes_[k], caseSensitive_);
    }
    if (r != 0) return r;
  }
  return 0;
}

// An offset only for a single Integer key over uniform rows, else -1; SortByIndexes then sorts on
// the raw keys.
int TMultiSort::IntegerKeyOffset() const {
  if (!uniform_ || indexes_.size() != 1) return -1;
  const TClsProp& prop = uniform_->Props(indexes_.front());
  return prop.type == TPropType::Integer ? static_cast<int>(prop.offset) : -1;
}

int TMultiSort::Compare(const TCustomObject* a, const TCustomObject* b) const {
  // The same row always compares equal without reading any property.
  if (a == b) return 0;
  if (uniform_) return CompareUniform(a, b);
  for (size_t k = 0; k < indexes_.size(); ++k) {
    const int r = ComparePropValues(kinds_[k], *a, *b, indexes_[k], caseSensitive_);
    if (r != 0) return r;
  }
  return 0;
}

// --- TInnerCompareObj ------------------------------------------------------

TInnerCompareObj::TInnerCompareObj(TPropTypeKind kind, const Variant& value) : kind_(kind) {
  switch (kind) {
    case ptkInteger:
    case ptkClass:
    case ptkBoolean:
      int_ = value.AsInt();
      break;
    case ptkFloat:
      float_ = value.AsDouble();
      break;
    case ptkString:
      str_ = value.AsText();
      break;
    case ptkWString:
      wide_ = Utf16FromGbk(value.AsText());
      break;
    case ptkInt64:
      // Truncated toward zero through a double, like SetIndexValue.
      int64_ = static_cast<int64_t>(std::trunc(value.AsDouble()));
      break;
    case ptkUnknown:
      break;
  }
}

namespace {
// Every setter and PropIndex throw: a key gets its value at construction and is never changed or
// looked up by name.
[[noreturn]] void KeyIsReadOnly() {
  throw Exception("TInnerCompareObj is a search key");
}
}  // namespace

void TInnerCompareObj::SetIntValue(int, int32_t) {
  KeyIsReadOnly();
}
void TInnerCompareObj::SetInt64Value(int, int64_t) {
  KeyIsReadOnly();
}
void TInnerCompareObj::SetFloatValue(int, double) {
  KeyIsReadOnly();
}
void TInnerCompareObj::SetStrValue(int, std::string_view) {
  KeyIsReadOnly();
}
void TInnerCompareObj::SetWideStrValue(int, std::u16string_view) {
  KeyIsReadOnly();
}
// No return is needed, since KeyIsReadOnly is declared [[noreturn]].
int TInnerCompareObj::PropIndex(std::string_view) const {
  KeyIsReadOnly();
}

const TRowClass& TInnerCompareObj::ClassRef() {
  // A function-local static, built once on first use and shared by every key.
  static const TRowClass cls("TInnerCompareObj", &CustomObjectClass(), {}, nullptr);
  return cls;
}

const TRowClass& TInnerCompareObj::ClassType() const {
  return ClassRef();
}

// --- TCustomObjList: the plain list ------------------------------------------

TCustomObjList::TCustomObjList(bool ownsObjects) : ownsObjects_(ownsObjects) {}

// The non-owning filter list goes first; rows are deleted only when this list owns them.
TCustomObjList::~TCustomObjList() {
  result_.reset();
  if (ownsObjects_)
    for (TCustomObject* row : items_) delete row;
}

// Exchange and GetValueAt rely on this as their bounds check.
TCustomObject* TCustomObjList::Items(int index) const {
  if (index < 0 || index >= Count())
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  return items_[index];
}

// A non-owning list only forgets a row and never frees it.
void TCustomObjList::FreeRow(TCustomObject* row) const {
  if (ownsObjects_) delete row;
}

// Forgetting the sorted property makes IndexOfValue scan until the next sort.
void TCustomObjList::Notify() {
  changed_ = true;
  sortedProp_ = -1;
}

void TCustomObjList::ReplaceRows(std::vector<TCustomObject*> rows) {
  // After the swap `rows` holds the previous pointers, and they are dropped without FreeRow.
  items_.swap(rows);
  Notify();
}

// Appends regardless of compare_; only AddObj keeps the order.
int TCustomObjList::Add(TCustomObject* row) {
  items_.push_back(row);
  Notify();
  return Count() - 1;
}

void TCustomObjList::Insert(int index, TCustomObject* row) {
  // An index equal to Count appends.
  if (index < 0 || index > Count())
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  items_.insert(items_.begin() + index, row);
  Notify();
}

void TCustomObjList::Delete(int index) {
  TCustomObject* row = Items(index);
  // The pointer is erased before it is freed, so the list never holds a freed row.
  items_.erase(items_.begin() + index);
  FreeRow(row);
  Notify();
}

// Removes only the first occurrence; an absent row gives -1 and changes nothing.
int TCustomObjList::Remove(TCustomObject* row) {
  const int index = IndexOf(row);
  if (index >= 0) Delete(index);
  return index;
}

// Takes the row out without freeing it, even from an owning list; the caller then owns it.
TCustomObject* TCustomObjList::Extract(TCustomObject* row) {
  const int index = IndexOf(row);
  if (index < 0) return nullptr;
  items_.erase(items_.begin() + index);
  Notify();
  return row;
}

int TCustomObjList::IndexOf(const TCustomObject* row) const {
  const auto it = std::find(items_.begin(), items_.end(), row);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TCustomObjList::Exchange(int a, int b) {
  // Called only for their bounds checks.
  Items(a);
  Items(b);
  std::swap(items_[a], items_[b]);
}

void TCustomObjList::Clear() {
  if (items_.empty()) return;
  // The rows move out first, so the list is already empty while they are freed, last to first.
  std::vector<TCustomObject*> rows;
  rows.swap(items_);
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) FreeRow(*it);
  Notify();
}

// --- ordered insertion and compare functions ---------------------------------

void TCustomObjList::AddObj(TCustomObject* row) {
  // A null row is ignored. Without compare_ the row is appended; otherwise a binary search places
  // it.
  if (!row) return;
  if (!compare_) {
    Add(row);
    return;
  }
  int lo = 0;
  int hi = Count() - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) >> 1;
    const int r = compare_(items_[mid], row);
    if (r < 0) {
      lo = mid + 1;
    } else if (r == 0) {
      // A row equal to one found goes just before that row.
      Insert(mid, row);
      return;
    } else {
      hi = mid - 1;
    }
  }
  // lo is the first position whose row compares greater: keys 1, 3, 5 with 4 go mid 1 (3 < 4, lo =
  // 2), mid 2 (5 > 4, hi = 1), so 4 lands at index 2.
  Insert(lo, row);
}

void TCustomObjList::AddObj(std::unique_ptr<TCustomObject> row) {
  // A list that does not own its rows would be left holding a freed one.
  AssertOwns(true);
  TCustomObject* raw = row.get();
  AddObj(raw);
  // Released only after the list holds the pointer, so it is not freed twice.
  row.release();
}

void TCustomObjList::SetCompare(TListSortCompare compare, Machine& machine) {
  // Recorded even when the function is unchanged, since SortBy warns through it.
  warnTo_ = &machine;
  if (compare == compare_) return;
  compare_ = compare;
  // A new function sorts the existing rows so binary insertion holds; clearing it leaves the order
  // as it is.
  if (compare_ && Count() > 1) QuickSort(items_, 0, Count() - 1, compare_);
}

// Any row comparing equal may be returned, not necessarily the first of a run.
TCustomObject* TCustomObjList::FindByCompare(const TCustomObject* key) const {
  if (!key || !compare_) return nullptr;
  int lo = 0;
  int hi = Count() - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) >> 1;
    const int r = compare_(items_[mid], key);
    if (r == 0) return items_[mid];
    if (r < 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return nullptr;
}

// --- numbering, sorting, searching -------------------------------------------

int32_t TCustomObjList::NextValue(std::string_view name) const {
  // An empty list gives 1; otherwise the largest value plus one, starting from 0, so 3, 7, 2 give
  // 8 and all-negative values give 1.
  if (items_.empty()) return 1;
  const int index = items_.front()->PropIndex(name);
  if (index < 0) NoSuchPropInFilter(name);
  int32_t largest = 0;
  for (const TCustomObject* row : items_) largest = std::max(largest, row->GetIntValue(index));
  return largest + 1;
}

// Callers check that the list is not empty first, since the names are resolved on the first row.
std::vector<int> TCustomObjList::PropIndexes(const std::vector<std::string_view>& names) const {
  std::vector<int> indexes;
  indexes.reserve(names.size());
  for (const std::string_view name : names) {
    const int index = items_.front()->PropIndex(name);
    if (index < 0) NoSuchPropInFilter(name);
    indexes.push_back(index);
  }
  return indexes;
}

TMultiSort TCustomObjList::MakeSort(const std::vector<int>& indexes, bool caseSensitive) const {
  std::vector<TPropTypeKind> kinds;
  for (const int index : indexes) {
    const TPropTypeKind kind = items_.front()->PropKind(index);
    // An unknown kind throws before any row is moved.
    if (kind == ptkUnknown) throw Exception("can't quick sort");
    kinds.push_back(kind);
  }
  TMultiSort sort(indexes, kinds, caseSensitive);
  // Rows of the first row's class share its catalogue; only a row of a row
  // class (a TBaseDek) names one.
  const auto* first = dynamic_cast<const TBaseDek*>(items_.front());
  // Class descriptors are compared by address, across every row.
  const bool uniform = first && std::all_of(items_.begin(), items_.end(), [&](const auto* row) {
                         return &row->ClassType() == &first->ClassType();
                       });
  if (uniform) sort.SetUniformRows(&first->Catalogue());
  return sort;
}

void TCustomObjList::SortByIndexes(const std::vector<int>& indexes, bool caseSensitive) {
  const TMultiSort sort = MakeSort(indexes, caseSensitive);
  const int keyOffset = sort.IntegerKeyOffset();
  if (keyOffset >= 0)
    SortOnIntegerKey(items_, keyOffset);
  else
    QuickSort(items_, 0, Count() - 1, [&sort](const TCustomObject* a, const TCustomObject* b) {
      return sort.Compare(a, b);
    });
  // Only the first key is recorded, with its case sensitivity, for IndexOfValue's binary search.
  sortedProp_ = indexes.front();
  caseSensitive_ = caseSensitive;
}

void TCustomObjList::SortBy(TNames names, bool caseSensitive) {
  // Only a trace line is written; the sort still runs.
  if (compare_) TraceLine(*warnTo_, Gbk("序列表重新排序会破坏有序结构。"));
  if (items_.empty() || names.size() == 0) return;
  SortByIndexes(PropIndexes(NameVector(names)), caseSensitive);
}

void TCustomObjList::SortBy(const std::vector<std::string>& names, bool caseSensitive) {
  if (compare_) TraceLine(*warnTo_, Gbk("序列表重新排序会破坏有序结构。"));
  if (items_.empty() || names.empty()) return;
  SortByIndexes(PropIndexes(NameVector(names)), caseSensitive);
}

// Copies the names into owned strings for the vector overload.
void TCustomObjList::SortAndDedupe(TNames names) {
  SortAndDedupe(std::vector<std::string>(names.begin(), names.end()));
}

// Sorts without regard to case, then keeps one row of each run of equal rows; an owning list frees
// the others through Delete.
void TCustomObjList::SortAndDedupe(const std::vector<std::string>& names) {
  if (items_.empty() || names.empty()) return;
  const std::vector<int> indexes = PropIndexes(NameVector(names));
  const TMultiSort sort = MakeSort(indexes, false);
  const auto compare = [&sort](const TCustomObject* a, const TCustomObject* b) {
    return sort.Compare(a, b);
  };
  // A merge leaves a library's price rows strictly ascending: no sort can
  // reorder them, and none repeats its predecessor.
  const bool ascending =
      std::adjacent_find(items_.begin(), items_.end(), [&compare](const auto* a, const auto* b) {
        return compare(a, b) >= 0;
      }) == items_.end();
  if (!ascending) {
    QuickSort(items_, 0, Count() - 1, compare);
    // Walking down from the end keeps the indexes still to visit valid after each Delete, and the
    // earliest row of a run stays.
    for (int p = Count() - 1; p >= 1; --p)
      if (compare(items_[p], items_[p - 1]) == 0) Delete(p);
  }
  // Removing rows keeps the order: the list stays searchable on its first key.
  sortedProp_ = indexes.front();
  caseSensitive_ = false;
}

TCustomObject* TCustomObjList::FindByProp(std::string_view name, const Variant& value) const {
  // Searches the whole list.
  const int index = IndexOfValue(name, value, Count() - 1, 0);
  return index < 0 ? nullptr : items_[index];
}

// first and last are clamped to the list; an empty list or last < first gives -1.
int TCustomObjList::IndexOfValue(std::string_view name, const Variant& value, int last,
                                 int first) const {
  if (items_.empty() || last < first) return -1;
  first = std::max(first, 0);
  last = std::min(last, Count() - 1);
  const int index = items_.front()->PropIndex(name);
  if (index < 0) NoSuchPropInFilter(name);
  const TPropTypeKind kind = items_.front()->PropKind(index);
  if (index == sortedProp_) {
    if (kind == ptkUnknown) throw Exception("can't quick sort");
    // The key sits on the left, so r > 0 means the wanted row lies further on; any of several
    // equal rows may be found.
    const TInnerCompareObj key(kind, value);
    int lo = first;
    int hi = last;
    while (lo <= hi) {
      const int mid = (lo + hi) >> 1;
      const int r = ComparePropValues(kind, key, *items_[mid], index, caseSensitive_);
      if (r == 0) return mid;
      if (r > 0)
        lo = mid + 1;
      else
        hi = mid - 1;
    }
    return -1;
  }
  // Unsorted on this property: a scan with the filter's condition, strings
  // ignoring case. It leaves the filter result list alone.
  for (int i = first; i <= last; ++i) {
    const Variant cell = items_[i]->GetIndexValue(index);
    const bool match =
        IsTextKind(kind) ? SameTextAscii(cell.AsText(), value.AsText()) : cell == value;
    if (match) return i;
  }
  return -1;
}

// --- filtering and bulk assignment ---------------------------------------------

void TCustomObjList::RunFilter(const std::vector<std::string_view>& names, bool caseSensitive,
                               int maxCount, const std::vector<TVarRec>& values, int first,
                               int last) {
  // Created on first use and cleared on every run, so a reference from an earlier Filter sees its
  // contents replaced.
  if (!result_) result_ = std::make_unique<TCustomObjList>(false);
  result_->Clear();
  if (items_.empty()) return;
  // An empty list returns before the value count is checked.
  RequireValues(names.size(), values.size());
  const std::vector<int> indexes = PropIndexes(names);
  std::vector<TPropTypeKind> kinds;
  std::vector<Variant> wanted;
  for (size_t k = 0; k < indexes.size(); ++k) {
    kinds.push_back(items_.front()->PropKind(indexes[k]));
    wanted.push_back(FilterValue(values[k]));
  }
  // The range is clamped to the list.
  for (int i = std::max(first, 0); i <= std::min(last, Count() - 1); ++i) {
    // maxCount below 1 means no limit; it is checked before each row, so at most maxCount rows are
    // kept.
    if (maxCount >= 1 && result_->Count() >= maxCount) break;
    TCustomObject* row = items_[i];
    bool all = true;
    for (size_t k = 0; k < indexes.size() && all; ++k) {
      const Variant cell = row->GetIndexValue(indexes[k]);
      // Case-sensitive filters and non-text kinds use variant equality.
      if (caseSensitive || !IsTextKind(kinds[k]))
        all = cell == wanted[k];
      else
        all = SameTextAscii(cell.AsText(), wanted[k].AsText());
    }
    if (all) result_->Add(row);
  }
}

TCustomObjList& TCustomObjList::Filter(TNames names, bool caseSensitive, int maxCount,
                                       TValues values) {
  RunFilter(NameVector(names), caseSensitive, maxCount,
            std::vector<TVarRec>(values.begin(), values.end()), 0, Count() - 1);
  return *result_;
}

TCustomObject* TCustomObjList::FindFirst(TNames names, bool caseSensitive, TValues values) {
  // A limit of 1 stops at the first match, which stays in the shared filter list.
  TCustomObjList& found = Filter(names, caseSensitive, 1, values);
  return found.Count() > 0 ? found.items_.front() : nullptr;
}

std::string TCustomObjList::LookupValue(TNames names, bool caseSensitive,
                                        std::string_view resultName, TValues values) {
  const TCustomObject* row = FindFirst(names, caseSensitive, values);
  // No match gives an empty string, while an unknown result name throws in GetValueByName.
  return row ? row->GetValueByName(resultName).AsText() : std::string();
}

void TCustomObjList::SetPropValues(TNames names, TValues values) {
  if (items_.empty()) return;
  RequireValues(names.size(), values.size());
  const std::vector<int> indexes = PropIndexes(NameVector(names));
  std::vector<Variant> assigned;
  // Every value is converted and checked before any row changes, so a rejected value leaves all
  // rows as they were.
  for (const TVarRec& value : values) assigned.push_back(AssignedValue(value));
  for (TCustomObject* row : items_)
    for (size_t k = 0; k < indexes.size(); ++k) row->SetIndexValue(indexes[k], assigned[k]);
}

Variant TCustomObjList::GetValueAt(int index, std::string_view name) const {
  const TCustomObject* row = Items(index);
  // The name is resolved on the row at `index`, not on the first row.
  const int prop = row->PropIndex(name);
  if (prop < 0) throw Exception("unknow property name:" + std::string(name));
  return row->GetIndexValue(prop);
}

// Returns the list itself, so a check can be chained.
TCustomObjList& TCustomObjList::AssertOwns(bool mustOwn) {
  if (mustOwn && !ownsObjects_) throw Exception("This List must set 'OwnsObjects = True'");
  if (!mustOwn && ownsObjects_) throw Exception("This List must set 'OwnsObjects = False'");
  return *this;
}

void AppendList(TCustomObjList& list, const TCustomObjList& other) {
  // A copy of the pointers first: appending a list to itself must not chase its own end.
  const std::vector<TCustomObject*> rows = other.List();
  // Appended with Add, not AddObj, so a compare function set on `list` does not place them.
  for (TCustomObject* row : rows) list.Add(row);
}

}  // namespace xxj
