/*
 * Describes row classes at run time and derives, once per class, how a row lays out its values.
 * TRowClass holds the declared chain. TClsInfo flattens it base first, gives value-block offsets
 * widest first and text-block slots to strings, and builds a name table that ignores case.
 * TClassInfoManager owns one TClsInfo per class and caches it on the class itself.
 */
#include "quota/RowCatalogue.h"

#include "platform/ProgramImage.h"
#include "quota/BaseDekClasses.h"
#include "support/base/AsciiCase.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"

namespace xxj {

namespace {

// Each ASCII byte is upper-cased before hashing, so names that differ only in case share a start
// slot and PropIndex can compare them without case.
uint32_t Hash(std::string_view name) {
  uint32_t h = 2166136261u;
  for (const char c : name) {
    h = (h ^ static_cast<unsigned char>(AsciiUpper(c))) * 16777619u;
  }
  return h;
}

}  // namespace

bool IsObjectType(TPropType type) {
  return type == TPropType::MemoryStream || type == TPropType::ObjList || type == TPropType::Object;
}

// Widths are only 8, 4 or 1 (strings 0), which the widest-first layout in TClsInfo relies on to
// need no padding.
uint32_t SlotSize(TPropType type) {
  switch (type) {
    case TPropType::Integer:
      return 4;
    case TPropType::Boolean:
      return 1;
    case TPropType::String:
      return 0;  // held in the row's text block
    default:
      return 8;
  }
}

char TypeLetter(TPropType type) {
  switch (type) {
    case TPropType::Integer:
      return 'I';
    case TPropType::String:
      return 'S';
    case TPropType::Double:
      return 'D';
    case TPropType::DateTime:
      return 'T';
    case TPropType::Boolean:
      return 'B';
    case TPropType::MemoryStream:
      return 'M';
    case TPropType::ObjList:
      return 'L';
    case TPropType::Object:
      return 'O';
  }
  // Reached only for a value outside the enumerators.
  return '?';
}

TPropTypeKind KindOfType(TPropType type) {
  switch (type) {
    case TPropType::Integer:
      return ptkInteger;
    case TPropType::String:
      return ptkString;
    case TPropType::Double:
    case TPropType::DateTime:
      return ptkFloat;
    case TPropType::Boolean:
      return ptkBoolean;
    case TPropType::MemoryStream:
    case TPropType::ObjList:
    case TPropType::Object:
      return ptkClass;
  }
  return ptkUnknown;
}

// --- TRowClass ----------------------------------------------------------------

TRowClass::TRowClass(const char* name, const TRowClass* parent, std::span<const TPropDecl> ownProps,
                     Factory factory, const char* columnAlias)
    : name_(name),
      parent_(parent),
      ownProps_(ownProps),
      factory_(factory),
      columnAlias_(columnAlias) {}

bool TRowClass::InheritsFrom(const TRowClass& other) const {
  for (const TRowClass* c = this; c; c = c->parent_)
    if (c == &other) return true;
  return false;
}

std::unique_ptr<TBaseDek> TRowClass::Create() const {
  if (!factory_) throw Exception("Cannot create an instance of the class " + name_);
  return factory_();
}

const TRowClass& CustomObjectClass() {
  static const TRowClass cls("TCustomObject", nullptr, {}, nullptr);
  return cls;
}

// --- TClsInfo -------------------------------------------------------------------

TClsInfo::TClsInfo(const TRowClass& cls) : cls_(cls) {
  // Collects the chain from the class up to the root, then walks it in reverse so base-class
  // properties get the lowest indexes.
  std::vector<const TRowClass*> chain;
  for (const TRowClass* c = &cls; c; c = c->Parent()) chain.push_back(c);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    for (const TPropDecl& decl : (*it)->OwnProps())
      props_.push_back({decl.name, decl.type, KindOfType(decl.type), 0,
                        decl.type == TPropType::MemoryStream ? "TMemoryStream"
                        : decl.type == TPropType::ObjList    ? "TDekObjList"
                        : decl.className                     ? decl.className
                                                             : ""});
  // Lay values out widest first so the block needs no padding.
  uint32_t offset = 0;
  // Example: A Integer, B Double, C Boolean, D String gives B offset 0, A offset 8, C offset 12
  // and a block size of 13, while D takes no bytes here.
  for (const uint32_t width : {8u, 4u, 1u})
    for (TClsProp& prop : props_)
      if (SlotSize(prop.type) == width) {
        prop.offset = offset;
        offset += width;
      }
  blockSize_ = offset;
  for (size_t i = 0; i < props_.size(); ++i) {
    // A string's offset is overwritten with its text-block slot, numbered in property order, so in
    // the example D gets slot 0.
    if (props_[i].type == TPropType::String) props_[i].offset = stringCount_++;
    if (IsObjectType(props_[i].type)) objectProps_.push_back(static_cast<int>(i));
  }
  // The table size is a power of two at least twice the property count and never under 8, so
  // masking replaces modulo and at least half the slots stay empty; 5 properties give 16 slots.
  size_t slots = 8;
  while (slots < props_.size() * 2) slots *= 2;
  nameSlots_.assign(slots, 0);
  for (size_t i = 0; i < props_.size(); ++i) {
    size_t s = Hash(props_[i].name) & (slots - 1);
    bool taken = false;  // the first declared of two names equal without case wins
    while (nameSlots_[s] != 0) {
      // A later name equal to an earlier one without case still probes to the end of the chain but
      // is never entered, so lookups find the earlier property.
      if (SameTextAscii(props_[nameSlots_[s] - 1].name, props_[i].name)) taken = true;
      s = (s + 1) & (slots - 1);
    }
    if (!taken) nameSlots_[s] = static_cast<int>(i) + 1;
  }
}

int TClsInfo::PropIndex(std::string_view name) const {
  const size_t mask = nameSlots_.size() - 1;
  // Linear probing stops at the first empty slot, which always exists because the table is at most
  // half full.
  for (size_t s = Hash(name) & mask; nameSlots_[s] != 0; s = (s + 1) & mask)
    if (SameTextAscii(props_[nameSlots_[s] - 1].name, name)) return nameSlots_[s] - 1;
  return -1;
}

// --- TClassInfoManager ------------------------------------------------------------

TClassInfoManager::TClassInfoManager() = default;

TClassInfoManager& TClassInfoManager::Instance() {
  static TClassInfoManager manager;
  return manager;
}

namespace {
// The catalogue exists from program start, so its end is traced even in a
// run that never made a row.
[[maybe_unused]] const TClassInfoManager& startedCatalogue = TClassInfoManager::Instance();
}  // namespace

const TClsInfo& TClassInfoManager::Find(const TRowClass& cls) {
  // The class's mutable info_ caches the entry, so after the first call no scan is needed. Entries
  // are heap objects held by unique_ptr, so the cached pointer stays valid as entries_ grows.
  if (cls.info_) return *cls.info_;
  for (const auto& entry : entries_)
    if (&entry->ClassType() == &cls) return *(cls.info_ = entry.get());
  entries_.push_back(std::make_unique<TClsInfo>(cls));
  cls.info_ = entries_.back().get();
  return *cls.info_;
}

std::vector<std::string> CatalogueFinalizationLines() {
  // The program's module instance handle, as the catalogue's trace shows it.
  const uintptr_t handle = ProgramImageAddress();
  // The handle is appended as decimal digits by std::to_string.
  return {"RTTIManager finalization" + std::to_string(handle), "RTTIManager finalization...end"};
}

TClassInfoManager::~TClassInfoManager() = default;

}  // namespace xxj
