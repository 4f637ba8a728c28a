/*
 * Gives a quota library project typed access to its tables, and to per-region price and
 * composition records kept as encoded text inside item rows. Tables load lazily through GetList on
 * first access, from the working copy via ReadTableRows, and are sorted by the key in their
 * DekTables entry. The busy flag keeps a load from starting inside another load or during
 * teardown. SaveTo rebuilds the library's tables in DekTables order and copies untouched tables
 * straight from the working copy when their stored form provably matches. Region records resolve a
 * region through the TZD table and may live in side libraries that dqMng_ hands out by region
 * number; writes go there when one exists.
 */
#include "quota/DekProject.h"
#include "quota/NestedRowText.h"

#include <algorithm>

#include "filedb/MemStream.h"
#include "filedb/TableWriter.h"
#include "filedb/VelDatabase.h"
#include "platform/Machine.h"
#include "quota/RowClassRegistry.h"
#include "quota/StoredRowTables.h"
#include "support/base/Errors.h"
#include "support/base/GbkChar.h"
#include "support/base/NumberText.h"
#include "support/base/TextEncoding.h"
#include "support/base/TextRoutines.h"
#include "support/services/FileRoutines.h"
#include "support/services/Trace.h"

namespace xxj {

namespace {

// Replaces every full-width comma of GBK text by ",".
std::string AsciiCommas(std::string_view text) {
  // Matches the byte pair of the full-width comma and otherwise copies one whole GBK character at
  // a time, so the trail byte of one double-byte character and the lead byte of the next are never
  // read as the comma. For example, "7，9" becomes "7,9", and text without the comma comes back
  // unchanged.
  const std::string wide = Gbk("，");
  std::string result;
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, wide.size(), wide) == 0) {
      result += ',';
      i += wide.size();
      continue;
    }
    const size_t width = GbkCharLength(text, i);
    result.append(text.substr(i, width));
    i += width;
  }
  return result;
}

// Linear search of DekTables by list property, compared ASCII case-insensitively, so "tzds" finds
// "TZDs". The first match wins, and position is written only on a match, so callers seed it with
// -1.
const TDekTableInfo* FindTable(std::string_view propertyName, int* position = nullptr) {
  const std::span<const TDekTableInfo> tables = DekTables();
  for (size_t i = 0; i < tables.size(); ++i) {
    if (!SameTextAscii(tables[i].listProperty, propertyName)) continue;
    if (position) *position = static_cast<int>(i);
    return &tables[i];
  }
  return nullptr;
}

// Looks the property index up by name on each call, so it works for rows of any class that has the
// property; DistributeCompositionRows uses it for "DQID".
int32_t IntProp(const TCustomObject& row, std::string_view name) {
  return row.GetIntValue(row.PropIndex(name));
}

}  // namespace

// dqMng_ is made for this project and gives out, by region number, the side libraries that the
// price and composition methods below consult.
TDekProject::TDekProject(Machine& machine, UserInterface* ui)
    : TBaseDekPrj(machine, ui), dqMng_(std::make_unique<TDQMng>(*this)) {}

// The side libraries go first, then the code index, which points at rows owned by the TGLJZMs list
// and so must not outlive them. The busy flag held for the rest of teardown makes any GetList or
// LoadTable reached meanwhile load nothing.
TDekProject::~TDekProject() {
  dqMng_.reset();
  codeIndex_.reset();
  BusyScope busy(*this);
  for (auto& table : tables_) table.reset();
}

// A library ID that is already set is kept. Otherwise the ID comes from DEKID of the first
// TVersions row, loading that table if needed, and it stays 0 when the table is empty or cannot be
// had.
void TDekProject::AfterOpen() {
  if (LibraryID() != 0) return;
  const TDekObjList* versions = GetTVersions();
  if (versions && versions->Count() > 0)
    SetLibraryID(versions->At<TDek_TVersion>(0)->GetIntValue(TDek_TVersion::DEKID));
}

// at() raises for an index outside tables_. TDetailTableInfos is never read from the library: it
// is built in memory when it is missing or empty and no load is under way. Every other table is
// loaded once, on first request. While the project is busy, a table not yet loaded stays unloaded
// and the result is nullptr, so callers check for it.
TDekObjList* TDekProject::GetList(int tableIndex) {
  std::unique_ptr<TDekObjList>& slot = tables_.at(tableIndex);
  if (tableIndex == kTDetailTableInfos) {
    if (!Busy() && (!slot || slot->Count() == 0)) BuildDetailTableInfos();
    return slot.get();
  }
  if (!slot) LoadTable(DekTables()[tableIndex].listProperty);
  return slot.get();
}

// An unknown property name gives nullptr, not an error.
TDekObjList* TDekProject::GetList(std::string_view propertyName) {
  int position = -1;
  return FindTable(propertyName, &position) ? GetList(position) : nullptr;
}

// Returns without loading while the project is busy or for an unknown name. The slot is checked
// here as well because LoadTable can be called directly for a table already loaded, and a loaded
// table is never read twice. A table the file lacks, or one that does not read, still gets an
// empty list, so it is not retried on the next access.
void TDekProject::LoadTable(std::string_view propertyName) {
  if (Busy()) return;
  int position = -1;
  const TDekTableInfo* table = FindTable(propertyName, &position);
  if (!table) return;
  BusyScope busy(*this);
  if (tables_[position]) return;
  auto list = std::make_unique<TDekObjList>(true);
  const std::string tableName = table->tableName;
  // An unregistered class raises instead of leaving the table empty.
  const TRowClass* rowClass = FindRowClass("TDek_" + tableName);
  if (!rowClass) throw Exception(Gbk("类未注册:TDek_") + tableName);
  ReadTableRows(tableName, *rowClass, *list);
  tables_[position] = std::move(list);
  if (table->loadKey) tables_[position]->SortBy({table->loadKey}, table->loadKeyCaseSensitive);
}

// The structures of the nested detail rows are fixed by the program, never
// read from the library.
void TDekProject::BuildDetailTableInfos() {
  // Appends one row per entry to the slot. GetList calls this only for a missing or empty slot, so
  // these seven rows are never doubled there. Each structure is a braced list of property names
  // joined by "||"; DetailStructure returns it for DecodeRows and EncodeRows. TGLJZM_DJ lists DQID
  // first, the field that the "{" number "||" prefixes of LoadPriceRows start with.
  static const char* const kStructures[][2] = {
      {"TDEZM_DJ",
       "{DQID||DJ||Rgf||Clf||Jxf||Glf||Zcf||lr||Sbf||DJ8||DJ9||DJ10||DJ11||DJ12||DJ_SH||Rgf_SH||"
       "Clf_SH||Jxf_SH||Glf_SH||Lr_SH||Zcf_SH||Sbf_SH||DJ8_SH||DJ9_SH||DJ10_SH||DJ11_SH||DJ12_SH}"},
      {"TZMGC", "{ZMBH||GCL||LX||DQID||TZGCL}"},
      {"TGLJZM_DJ", "{DQID||DEDJ||YSJ||DEDJ_SH||TZGLJFL||TZXS}"},
      {"TGLZMGC", "{ZMBH||GCL||LX||DQID||GCL_SH}"},
      {"TZNHSMS", "{HSLX||HSQBH||HSHBH||HSQGCL||HSHGCL||HSCZLX||HSXGMC||HSTHMCNR||RefGLJBH}"},
      {"TFeeFileTariff", "{VarCode||Tariff}"},
      {"TFeeFrameTariff", "{Name||Tariff||Comment||DQIDs||CalExpr}"},
  };
  auto& slot = tables_[kTDetailTableInfos];
  if (!slot) slot = std::make_unique<TDekObjList>(true);
  for (const auto& entry : kStructures) {
    auto row = std::make_unique<TDek_TDetailTableInfo>();
    row->SetStrValue(TDek_TDetailTableInfo::TableName, entry[0]);
    row->SetStrValue(TDek_TDetailTableInfo::Structon, entry[1]);
    slot->AddObj(std::unique_ptr<TCustomObject>(row.release()));
  }
}

// Rewrites into fileName every table of DekTables, then saves the side libraries; tables in the
// file that DekTables does not name are left as they are. Going through DekTables in order, each
// table is copied untouched from the working copy, taken from the prepared largest table, kept
// byte for byte when it did not read, written from its rows, or left out when it has no rows.
void TDekProject::SaveTo(const std::string& fileName) {
  Machine& machine = GetMachine();
  TFileDB db(machine, fileName);
  db.SetIdent("Dek");
  const std::span<const TDekTableInfo> tables = DekTables();
  // Each of the sixty is rewritten at the end of the file anyway. Dropping
  // them first, from the last blob back, moves only the few other tables
  // instead of the whole rest of the library once per table; the file ends
  // up the same.
  for (int i = db.TableCount() - 1; i >= 0; --i) {
    const std::string name = db.TableName(i);
    // The names are compared ASCII case-insensitively, so a stored name that differs only in case
    // is dropped as well and cannot survive beside the rewritten table.
    const bool ours = std::any_of(tables.begin(), tables.end(), [&name](const TDekTableInfo& t) {
      return SameTextAscii(t.tableName, name);
    });
    if (ours) db.DeleteTable(name);
  }
  // Opened at most once, by the first StoreUntouchedTable that needs it, and shared by the rest of
  // the loop.
  std::unique_ptr<TFileDB> stored;  // the working copy, opened when first needed
  TTableWriter writer(db);
  // The largest table takes longest to compress: its form is made first and
  // compresses while the tables stored before it are prepared.
  const int largest = LargestWrittenTable();
  // Chosen before the loop. Under SaveAndClose, RowsToForm empties this slot; the loop takes the
  // prepared form for index largest without calling GetList, so the freed table is not loaded
  // again.
  if (largest >= 0) {
    const std::string tableName = tables[largest].tableName;
    auto form = std::make_unique<TMemStream>();
    const uint32_t rowCount = RowsToForm(largest, tableName, *form);
    writer.Prepare(tableName, std::move(form), rowCount);
  }
  for (int i = 0; i < static_cast<int>(tables.size()); ++i) {
    const std::string tableName = tables[i].tableName;
    const uint32_t start = machine.TickCount();
    if (i == largest) {
      writer.AddPrepared(tableName);
    } else if (!StoreUntouchedTable(i, writer, stored)) {
      // The getter loads a table not touched yet, so every save covers the whole schema.
      const TDekObjList* list = GetList(i);
      // Checked after GetList has tried the load, which is when an unreadable table is recorded.
      // The writer is flushed before db is changed directly, both here and for the deletion below.
      if (TableUnreadable(tableName)) {
        writer.Flush();
        KeepUnreadableTable(tableName, list, db);
      } else if (list && list->Count() > 0) {
        auto form = std::make_unique<TMemStream>();
        const uint32_t rowCount = RowsToForm(i, tableName, *form);
        writer.Add(tableName, std::move(form), rowCount);
      } else {
        // A table with no rows, or one that GetList could not give, is left out of the saved file.
        writer.Flush();
        db.DeleteTable(tableName);
      }
    }
    // Traces the table's name and the ticks spent on it.
    TraceLine(machine, "Save:" + tableName + IntToStr(machine.TickCount() - start));
  }
  writer.Flush();
  // The side libraries are saved only after all of this library's tables are written.
  dqMng_->SaveAll();
}

// The loaded, readable table with the most rows, which SaveTo writes from
// its rows; -1 for none.
int TDekProject::LargestWrittenTable() const {
  // Counts only loaded, non-empty, readable tables, and never TDetailTableInfos; untouched tables
  // are copied by StoreUntouchedTable instead. On a tie the earlier index stays, because a later
  // list must have strictly more rows: counts 5, 9, 9 at indexes 0, 1, 2 give 1.
  int largest = -1;
  for (int i = 0; i < kTableCount; ++i) {
    const TDekObjList* list = tables_.at(i).get();
    if (i == kTDetailTableInfos || !list || list->Count() == 0 ||
        TableUnreadable(DekTables()[i].tableName))
      continue;
    if (largest < 0 || list->Count() > tables_.at(largest)->Count()) largest = i;
  }
  return largest;
}

// The stored form of a loaded table's rows. A project being closed needs no
// row again once it is written: the rows go as their form grows, so a large
// table is never held twice.
uint32_t TDekProject::RowsToForm(int tableIndex, const std::string& tableName, TMemStream& form) {
  // Outside a close, the rows stay and are only serialised. When closing, the rows move into the
  // form and the slot is reset, so the table reads as not loaded afterwards.
  std::unique_ptr<TDekObjList>& list = tables_.at(tableIndex);
  if (!Closing()) return SaveRowsToForm(*list, tableName, form);
  const uint32_t rowCount = MoveRowsToForm(*list, tableName, form);
  list.reset();
  return rowCount;
}

// A table that did not read is stored again exactly as it was: its rows are
// unknown, so rows added to its empty list could only replace them.
void TDekProject::KeepUnreadableTable(const std::string& tableName, const TDekObjList* list,
                                      TFileDB& target) {
  // Rows in the list of an unreadable table were added after the failed read. Storing the old
  // bytes would lose those rows, and writing the rows would drop the unknown stored ones, so the
  // save raises instead.
  if (list && list->Count() > 0)
    throw Exception(Gbk("定额库") + FileName() + Gbk("的表") + tableName +
                    Gbk("无法读取：保存新加入的行会丢失表中原有的行"));
  KeepStoredTable(tableName, target);
}

// A table the caller never touched is stored again as it was stored, without
// making its rows, when those rows are provably written back to the very same
// stream form; it then loads on first access as before. Its blob is kept as
// it is, unless it carries its name otherwise than a save writes it.
bool TDekProject::StoreUntouchedTable(int tableIndex, TTableWriter& target,
                                      std::unique_ptr<TFileDB>& stored) {
  // Returns false, so that SaveTo writes the table from its rows, for TDetailTableInfos, a loaded
  // table, a busy project, a missing working copy or an unregistered class. The stored form must
  // also pass IsRowTableForm for this class, load key and flag, with at least one row. An empty
  // stored table goes the normal way: it is loaded and then left out.
  if (tableIndex == kTDetailTableInfos || tables_.at(tableIndex) || Busy()) return false;
  if (WorkingCopy().empty() || !GetMachine().FileExists(WorkingCopy())) return false;
  const TDekTableInfo& table = DekTables()[tableIndex];
  const TRowClass* rowClass = FindRowClass("TDek_" + std::string(table.tableName));
  if (!rowClass) return false;
  if (!stored) stored = std::make_unique<TFileDB>(GetMachine(), WorkingCopy());
  auto blob = std::make_unique<TMemStream>();
  auto form = std::make_unique<TMemStream>();
  uint32_t rowCount = 0;
  if (!stored->ReadTableBlobAndForm(table.tableName, *blob, *form) ||
      !IsRowTableForm(form->Memory(), form->Size(), *rowClass, table.loadKey,
                      table.loadKeyCaseSensitive, rowCount) ||
      rowCount == 0)
    return false;
  // A blob that is already named the way a save names it is handed over whole through AddStored;
  // otherwise only the form is kept and Add writes it as a new table. Either way the slot stays
  // empty, so the table still loads lazily after the save.
  if (TFileDB::BlobCarriesName(blob->Memory(), blob->Size(),
                               TFileDB::StoredTableName(table.tableName))) {
    form.reset();
    target.AddStored(table.tableName, std::move(blob), rowCount);
  } else {
    blob.reset();
    target.Add(table.tableName, std::move(form), rowCount);
  }
  return true;
}

// The list property is the table name plus "s": "TZD" gives "TZDs" and "TcompCalParams" gives
// "TcompCalParamss". A name with no table gives nullptr.
TDekObjList* TDekProject::ListByTable(std::string_view tableName) {
  return GetList(std::string(tableName) + "s");
}

// A non-owning copy of the TGLJZMs rows sorted by ZMBH, rebuilt only when that table reports
// Changed, after which the flag is cleared. The index learns of edits only through that flag.
// While the table cannot be had, the index keeps its last contents, or stays empty on the first
// call.
TDekObjList& TDekProject::ItemsByCode() {
  TDekObjList* items = GetTGLJZMs();
  if (codeIndex_ && !(items && items->Changed())) return *codeIndex_;
  if (!codeIndex_) codeIndex_ = std::make_unique<TDekObjList>(false);
  codeIndex_->Clear();
  if (items) AppendList(*codeIndex_, *items);
  codeIndex_->SortBy({"ZMBH"}, false);
  if (items) items->SetChanged(false);
  return *codeIndex_;
}

// Looks the code up in ItemsByCode, which is rebuilt first when the TGLJZMs table reports Changed.
TDek_TGLJZM* TDekProject::FindItemByCode(std::string_view code) {
  return static_cast<TDek_TGLJZM*>(ItemsByCode().FindByProp("ZMBH", Variant(std::string(code))));
}

// Searches the TGLJZMs table itself by ID; also gives nullptr when the table cannot be had.
TDek_TGLJZM* TDekProject::FindItemByID(int32_t id) {
  TDekObjList* items = GetTGLJZMs();
  return items ? static_cast<TDek_TGLJZM*>(items->FindByProp("ID", Variant(id))) : nullptr;
}

// The first TDekOptions row whose VarCode matches ASCII case-insensitively gives the value. No
// match and no table both give an empty string, the same as an option stored empty.
std::string TDekProject::OptionValue(std::string_view code) {
  const TDekObjList* options = GetTDekOptions();
  if (!options) return {};
  for (const TCustomObject* row : options->List())
    if (SameTextAscii(row->GetStrView(TDek_TDekOption::VarCode), code))
      return row->GetStrValue(TDek_TDekOption::Value);
  return {};
}

// Compared case-insensitively: "TRUE" and "true" count, while "1" and "Yes" do not.
bool TDekProject::OptionIsTrue(std::string_view code) {
  return SameTextAscii(OptionValue(code), "True");
}

// Returns ZWMC of the first TZD row whose LX equals type and DM equals number, or an empty string
// when none matches. Region names use type 21.
std::string TDekProject::RegionName(int32_t type, int32_t number) {
  const TDekObjList* entries = GetTZDs();
  if (!entries) return {};
  for (const TCustomObject* row : entries->List())
    if (row->GetIntValue(TDek_TZD::LX) == type && row->GetIntValue(TDek_TZD::DM) == number)
      return row->GetStrValue(TDek_TZD::ZWMC);
  return {};
}

// Sorts the shared TZDs list itself by Sequence before scanning, so that table keeps the new order
// for every other reader and for the next save.
void TDekProject::FillRegionList(std::vector<TRegionEntry>& regions, int32_t type) {
  TDekObjList* entries = GetTZDs();
  regions.clear();
  if (!entries) return;
  entries->SortBy({"Sequence"}, true);
  for (const TCustomObject* row : entries->List())
    if (row->GetIntValue(TDek_TZD::LX) == type)
      regions.push_back({row->GetStrValue(TDek_TZD::ZWMC), row->GetIntValue(TDek_TZD::DM)});
}

// ------------------------------------------------------------------ regional price records

std::string TDekProject::DetailStructure(std::string_view tableName) {
  // Names match after trimming, ASCII case-insensitively. The table is built in memory with the
  // fixed structures, so the names used in this file resolve. The exception is a busy project
  // whose table has not been built yet: then this raises, as it does for an unknown name.
  const TDekObjList* infos = GetTDetailTableInfos();
  if (infos) {
    for (const TCustomObject* row : infos->List())
      if (SameTextAscii(TrimText(row->GetStrView(TDek_TDetailTableInfo::TableName)), tableName))
        return std::string(TrimText(row->GetStrView(TDek_TDetailTableInfo::Structon)));
  }
  throw Exception(Gbk("未找到detailtable Structon:") + std::string(tableName));
}

// The TZD row with LX 21 and DM equal to region may name other regions in YWMC, separated by ASCII
// or full-width commas; the first piece that parses as a positive number is used. For example,
// "0，7,9" becomes "0,7,9", 0 is skipped and 7 is returned. No row, an empty value or no positive
// piece leaves the region as given.
int32_t TDekProject::ResolveRegion(int32_t region) {
  TDekObjList* entries = GetTZDs();
  if (!entries) return region;
  const std::string other = entries->LookupValue({"LX", "DM"}, true, "YWMC", {21, region});
  if (other.empty()) return region;
  std::vector<std::string> pieces;
  SplitText(AsciiCommas(other), ",", pieces, false);
  for (const std::string& piece : pieces) {
    int32_t number = 0;
    if (TryParseInt(piece, number) && number > 0) return number;
  }
  return region;
}

// The side file sits in a fixed subfolder beside the library and is named from the region's name,
// an underscore and the library ID: a region named R with ID 12 gives "R_12.dq". A region with no
// name gives "_12.dq".
std::string TDekProject::RegionSideFile(int32_t region) {
  return ExtractFilePath(FileName()) + Gbk("价目表\\") + RegionName(21, region) + "_" +
         IntToStr(LibraryID()) + ".dq";
}

// Decodes the rows of every region from the item's own TGLZMGC text, without consulting side
// libraries. The list must own its rows, because decoding makes new row objects.
void TDekProject::LoadCompositionRows(const TDek_TGLJZM& item, TCustomObjList& list,
                                      bool clearFirst) {
  list.AssertOwns(true);
  DecodeRows(list, item.GetStrView(TDek_TGLJZM::TGLZMGC), DetailStructure("TGLZMGC"), {},
             clearFirst, TDek_TGLZMGC::ClassRef());
}

// Without regions, every row of the item's own TGLJZM_DJ text is decoded. With regions, each
// region is resolved first and a resolved number already seen is skipped: regions 3 and 5 that
// both resolve to 7 decode region 7 once. When a side library exists, a region's rows come from
// its item with the same ID, and there are none if that library lacks the item; only without a
// side library are they taken from this item.
void TDekProject::LoadPriceRows(const TDek_TGLJZM& item, TCustomObjList& list, bool clearFirst,
                                const std::vector<int32_t>* regions) {
  list.AssertOwns(true);
  const std::string structure = DetailStructure("TGLJZM_DJ");
  const TRowClass& rowClass = TDek_TGLJZM_DJ::ClassRef();
  if (!regions) {
    DecodeRows(list, item.GetStrView(TDek_TGLJZM::TGLJZM_DJ), structure, {}, clearFirst, rowClass);
    return;
  }
  // Cleared once up front, so a first region whose side file lacks the item
  // cannot leave the caller's old rows in the list.
  if (clearFirst) list.Clear();
  std::vector<int32_t> handled;
  for (const int32_t region : *regions) {
    const int32_t number = ResolveRegion(region);
    if (std::find(handled.begin(), handled.end(), number) != handled.end()) continue;
    handled.push_back(number);
    const std::string prefix = "{" + IntToStr(number) + "||";
    if (TDekProject* side = dqMng_->ProjectFor(number)) {
      const TDek_TGLJZM* sideItem = side->FindItemByID(item.GetIntValue(TDek_TGLJZM::ID));
      if (sideItem)
        DecodeRows(list, sideItem->GetStrView(TDek_TGLJZM::TGLJZM_DJ), structure, prefix, false,
                   rowClass);
    } else {
      DecodeRows(list, item.GetStrView(TDek_TGLJZM::TGLJZM_DJ), structure, prefix, false, rowClass);
    }
  }
}

// Loads the rows of the one region into a temporary list and clones the match, stamped with the
// region asked for. The fallback to DQID 1 finds a row only when rows with DQID 1 were decoded, as
// when ResolveRegion maps the region to 1. For example, region 4 mapped to 1 returns region 1's
// prices with DQID 4.
std::unique_ptr<TDek_TGLJZM_DJ> TDekProject::RegionPriceRow(TDekProject& project,
                                                            const TDek_TGLJZM* item,
                                                            int32_t region) {
  if (!item) return nullptr;
  TDekObjList rows(true);
  const std::vector<int32_t> regions{region};
  project.LoadPriceRows(*item, rows, true, &regions);
  const TCustomObject* found = rows.FindFirst({"DQID"}, true, {region});
  if (!found && region != 1) found = rows.FindFirst({"DQID"}, true, {1});
  if (!found) return nullptr;
  std::unique_ptr<TBaseDek> copy = static_cast<const TBaseDek*>(found)->Clone();
  copy->SetIntValue(TDek_TGLJZM_DJ::DQId, region);
  return std::unique_ptr<TDek_TGLJZM_DJ>(static_cast<TDek_TGLJZM_DJ*>(copy.release()));
}

// Tries the side library's item for the resolved region first, then RegionPriceRow on this
// project; gives nullptr when neither yields a row.
std::unique_ptr<TDek_TGLJZM_DJ> TDekProject::GetPriceRow(const TDek_TGLJZM& item, int32_t region) {
  const int32_t number = ResolveRegion(region);
  if (TDekProject* side = dqMng_->ProjectFor(number)) {
    const TDek_TGLJZM* sideItem = side->FindItemByID(item.GetIntValue(TDek_TGLJZM::ID));
    if (sideItem) {
      if (auto row = RegionPriceRow(*side, sideItem, number)) return row;
    }
  }
  return RegionPriceRow(*this, &item, number);
}

// Builds the whole row through GetPriceRow only to test it against nullptr.
bool TDekProject::HasPriceRow(const TDek_TGLJZM& item, int32_t region) {
  return GetPriceRow(item, ResolveRegion(region)) != nullptr;
}

// Asks for region 1, through its side library if there is one, and clones the first row decoded;
// gives nullptr when none decodes.
std::unique_ptr<TDek_TGLJZM_DJ> TDekProject::FirstPriceRow(const TDek_TGLJZM& item) {
  TDekObjList rows(true);
  const std::vector<int32_t> regions{1};
  LoadPriceRows(item, rows, true, &regions);
  if (rows.Count() == 0) return nullptr;
  std::unique_ptr<TBaseDek> copy = rows.At<TBaseDek>(0)->Clone();
  return std::unique_ptr<TDek_TGLJZM_DJ>(static_cast<TDek_TGLJZM_DJ*>(copy.release()));
}

// Finds the side library's item with the same ID and, with withName, copies the code and name onto
// it. Otherwise it appends to the side's TGLJZMs a new item carrying the ID and code, plus the
// name with withName. The reference is taken before the list takes ownership of the row. A side
// whose table cannot be had raises, and the new row is then discarded.
TDek_TGLJZM& TDekProject::SideItem(TDekProject& side, const TDek_TGLJZM& item, bool withName) {
  const int32_t id = item.GetIntValue(TDek_TGLJZM::ID);
  if (TDek_TGLJZM* found = side.FindItemByID(id)) {
    if (withName) {
      found->SetStrValue(TDek_TGLJZM::ZMBH, item.GetStrView(TDek_TGLJZM::ZMBH));
      found->SetStrValue(TDek_TGLJZM::ZMMC, item.GetStrView(TDek_TGLJZM::ZMMC));
    }
    return *found;
  }
  auto added = std::make_unique<TDek_TGLJZM>();
  added->SetIntValue(TDek_TGLJZM::ID, id);
  added->SetStrValue(TDek_TGLJZM::ZMBH, item.GetStrView(TDek_TGLJZM::ZMBH));
  if (withName) added->SetStrValue(TDek_TGLJZM::ZMMC, item.GetStrView(TDek_TGLJZM::ZMMC));
  TDek_TGLJZM& result = *added;
  TDekObjList* items = side.GetTGLJZMs();
  if (!items) throw Exception("The side library \"" + side.FileName() + "\" is busy");
  items->AddObj(std::unique_ptr<TCustomObject>(added.release()));
  return result;
}

// The region is used as given, not resolved. Without a side library, the price goes into this
// item's own text; otherwise it goes into the side library's item, created if needed, and the side
// is marked modified.
void TDekProject::SetRegionPrice(int32_t region, TDek_TGLJZM& item, double dedj, double dedjSh,
                                 int32_t tzgljfl, double tzxs) {
  TDekProject* side = dqMng_->ProjectFor(region);
  if (!side) {
    WritePriceRecord(item, region, dedj, dedjSh, tzgljfl, tzxs);
    return;
  }
  TDek_TGLJZM& sideItem = SideItem(*side, item, true);
  WritePriceRecord(sideItem, region, dedj, dedjSh, tzgljfl, tzxs);
  side->SetModified(true);
}

// Decodes the rows of all regions, updates or appends this region's row, and re-encodes the whole
// text, so the rows of other regions are kept. DEDJ is always written. A negative dedjSh, tzgljfl
// or tzxs leaves that field as stored, so -1 means unchanged, and on a new row the field keeps its
// default.
void TDekProject::WritePriceRecord(TDek_TGLJZM& item, int32_t region, double dedj, double dedjSh,
                                   int32_t tzgljfl, double tzxs) {
  TDekObjList rows(true);
  LoadPriceRows(item, rows, true, nullptr);
  TCustomObject* row = rows.FindFirst({"DQID"}, true, {region});
  if (!row) {
    auto added = std::make_unique<TDek_TGLJZM_DJ>();
    added->SetIntValue(TDek_TGLJZM_DJ::DQId, region);
    row = added.get();
    rows.AddObj(std::unique_ptr<TCustomObject>(added.release()));
  }
  row->SetFloatValue(TDek_TGLJZM_DJ::DEDJ, dedj);
  if (dedjSh >= 0) row->SetFloatValue(TDek_TGLJZM_DJ::DEDJ_SH, dedjSh);
  if (tzgljfl >= 0) row->SetIntValue(TDek_TGLJZM_DJ::TZGLJFL, tzgljfl);
  if (tzxs >= 0) row->SetFloatValue(TDek_TGLJZM_DJ::TZXS, tzxs);
  item.SetStrValue(TDek_TGLJZM::TGLJZM_DJ, EncodeRows(rows, DetailStructure("TGLJZM_DJ")));
}

// Regions are gathered in first-seen order. With rows of DQID 1, 3, 3, 5 and a side library only
// for 3, both region 3 rows go into the side item's TGLZMGC, and the rows of 1 and 5 go into this
// item's. Each text is replaced whole. The lists built here only point at the caller's rows.
void TDekProject::DistributeCompositionRows(const TCustomObjList& list, TDek_TGLJZM& item) {
  std::vector<int32_t> regions;
  for (const TCustomObject* row : list.List()) {
    const int32_t region = IntProp(*row, "DQID");
    if (std::find(regions.begin(), regions.end(), region) == regions.end())
      regions.push_back(region);
  }
  const std::string structure = DetailStructure("TGLZMGC");
  const auto rowsOf = [&list](TCustomObjList& into, const auto& keep) {
    for (TCustomObject* row : list.List())
      if (keep(IntProp(*row, "DQID"))) into.Add(row);
  };
  // Walked from the end, so erasing index k shifts only entries already visited.
  for (size_t k = regions.size(); k-- > 0;) {
    const int32_t region = regions[k];
    TDekProject* side = dqMng_->ProjectFor(region);
    if (!side) continue;
    // Marked modified before SideItem, which raises when the side's table cannot be had.
    side->SetModified(true);
    TDek_TGLJZM& sideItem = SideItem(*side, item, false);
    TDekObjList selected(false);
    rowsOf(selected, [region](int32_t r) { return r == region; });
    sideItem.SetStrValue(TDek_TGLJZM::TGLZMGC, EncodeRows(selected, structure));
    regions.erase(regions.begin() + static_cast<std::ptrdiff_t>(k));
  }
  TDekObjList remaining(false);
  rowsOf(remaining, [&regions](int32_t r) {
    return std::find(regions.begin(), regions.end(), r) != regions.end();
  });
  item.SetStrValue(TDek_TGLJZM::TGLZMGC, EncodeRows(remaining, structure));
}

}  // namespace xxj
