#pragma once
// The class catalogue of the row framework: what a row class declares (its
// properties, in order, with their types) and, built from that once per
// class, where each property's value lives in a row.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quota/uObjList.h"

namespace xxj {

class TBaseDek;
class TClsInfo;

// The declared type of a property: the letters of the table schemas plus the
// two kinds of owned object a row may hold.
enum class TPropType : uint8_t {
  Integer,       // I: 32-bit signed
  String,        // S: byte string (GBK)
  Double,        // D
  DateTime,      // T: a double counting days since 1899-12-30
  Boolean,       // B: held as its ordinal
  MemoryStream,  // M: a binary block owned by the row
  ObjList,       // an owned, initially empty row list
  Object,        // any other object class, named by the declaration
};

char TypeLetter(TPropType type);
TPropTypeKind KindOfType(TPropType type);
// Whether a property of the type holds an object the row creates and frees.
bool IsObjectType(TPropType type);
// The bytes a value of the type takes in a row's value block (strings: none,
// they live in the row's text block).
uint32_t SlotSize(TPropType type);

struct TPropDecl {
  const char* name;
  TPropType type;
  // For TPropType::Object: the declared class name.
  const char* className = nullptr;
};

// A row class as the program knows it at run time: its name, its base, its own
// property declarations and its virtual constructor.
class TRowClass {
 public:
  using Factory = std::unique_ptr<TBaseDek> (*)();

  // `columnAlias` names one column ("Unit") whose property is the column name
  // followed by "_", for the classes whose column name cannot be a property name.
  TRowClass(const char* name, const TRowClass* parent, std::span<const TPropDecl> ownProps,
            Factory factory, const char* columnAlias = nullptr);
  TRowClass(const TRowClass&) = delete;
  TRowClass& operator=(const TRowClass&) = delete;

  const std::string& Name() const { return name_; }
  const TRowClass* Parent() const { return parent_; }
  std::span<const TPropDecl> OwnProps() const { return ownProps_; }
  const char* ColumnAlias() const { return columnAlias_; }
  // Identity of class, not name.
  bool InheritsFrom(const TRowClass& other) const;
  // Creates a row through the class's virtual constructor; raises for a class
  // that cannot be instantiated.
  std::unique_ptr<TBaseDek> Create() const;
  bool CanCreate() const { return factory_ != nullptr; }

 private:
  friend class TClassInfoManager;
  std::string name_;
  const TRowClass* parent_;
  std::span<const TPropDecl> ownProps_;
  Factory factory_;
  const char* columnAlias_;
  mutable const TClsInfo* info_ = nullptr;  // cache of the manager's entry
};

// The root of the class chain (TCustomObject declares no properties).
const TRowClass& CustomObjectClass();

// One property of a catalogue entry.
struct TClsProp {
  std::string name;
  TPropType type;
  TPropTypeKind kind;
  // Byte offset in the row's value block; for strings, the slot in the row's text block.
  uint32_t offset;
  std::string className;
};

// The catalogue entry of one class: its properties in property-index order,
// base classes first, and where each value lives in a row.
class TClsInfo {
 public:
  explicit TClsInfo(const TRowClass& cls);
  TClsInfo(const TClsInfo&) = delete;
  TClsInfo& operator=(const TClsInfo&) = delete;

  const TRowClass& ClassType() const { return cls_; }
  int Count() const { return static_cast<int>(props_.size()); }
  const TClsProp& Props(int index) const { return props_[index]; }
  const std::vector<TClsProp>& PropList() const { return props_; }
  // The first property whose name equals `name` ignoring ASCII case, or -1.
  int PropIndex(std::string_view name) const;
  uint32_t BlockSize() const { return blockSize_; }
  // Bytes of a row object of this class before its value block, once a row was made with new.
  uint32_t InstanceSize() const { return instanceSize_; }
  int StringCount() const { return stringCount_; }
  // Indexes of the object-typed properties, which rows create and free.
  const std::vector<int>& ObjectProps() const { return objectProps_; }

 private:
  const TRowClass& cls_;
  std::vector<TClsProp> props_;
  // Open-addressed table of property indexes + 1, keyed by upper-cased name.
  std::vector<int> nameSlots_;
  uint32_t blockSize_ = 0;
  friend class TBaseDek;
  mutable uint32_t instanceSize_ = 0;
  int stringCount_ = 0;
  std::vector<int> objectProps_;
};

// The process-wide catalogue: one entry per class, built on first use, freed
// at program end.
class TClassInfoManager {
 public:
  static TClassInfoManager& Instance();
  const TClsInfo& Find(const TRowClass& cls);
  int Count() const { return static_cast<int>(entries_.size()); }
  ~TClassInfoManager();

 private:
  TClassInfoManager();
  std::vector<std::unique_ptr<TClsInfo>> entries_;
};

// The trace lines a program writes as it ends, when the catalogue is freed:
// the catalogue outlives every machine, so the program's own machine writes
// them last.
std::vector<std::string> CatalogueFinalizationLines();

}  // namespace xxj
