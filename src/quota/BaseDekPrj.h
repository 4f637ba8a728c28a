#pragma once
// One open quota library file (.Dek). The project works on a private working
// copy of the library: every table read comes from that copy, and the library
// itself is touched only while saving. A save never rewrites the library in
// place: the new content goes to a file beside it, is flushed to disk and then
// renamed over the library, so an interrupted save leaves the old library;
// nor over a library that someone else wrote since it was opened.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xxj {

class Machine;
struct DatabaseDamage;
class TBaseDek;
class TCustomObjList;
class TFileDB;
class TRowClass;
class UserInterface;

// Told by a save at the last moment the old library is in place, just
// before the new content takes its name: a run that can be undone keeps the
// old library then.
class LibraryReplaceHook {
 public:
  virtual ~LibraryReplaceHook() = default;
  // library is the file about to be replaced, newContent the whole new file
  // beside it, durable on disk. An error stops the save: the library stays.
  virtual void BeforeReplace(const std::string& library, const std::string& newContent) = 0;
};

// What would keep a save from replacing a library now.
enum class SaveObstacle {
  None,
  ReadOnlyOrHeld,  // read-only, held by a program, or in a folder that takes no new file
  NoRoom,          // its volume has no room for the new content beside it
};

// The reason a library is not saved, GBK, as the user reads it.
std::string SaveObstacleText(SaveObstacle obstacle);

class TBaseDekPrj {
 public:
  // The library lives on machine; ui shows the notice of a library that
  // cannot be saved (none in a run without a front end).
  TBaseDekPrj(Machine& machine, UserInterface* ui);
  TBaseDekPrj(const TBaseDekPrj&) = delete;
  TBaseDekPrj& operator=(const TBaseDekPrj&) = delete;
  // Deletes the working copy; the library file is not saved.
  virtual ~TBaseDekPrj();

  // Makes the working copy of fileName and reads its table directory. Raises
  // "找不到定额库:" + fileName for a missing file and the file database's own
  // error for a file that is not one.
  void Open(const std::string& fileName);
  // Reads the library in place, as an inspection does: no clean-up of what
  // other runs left beside it, no working copy, the file opened for reading
  // only. A project opened so is never saved: Save and SaveAndClose raise.
  void OpenForReading(const std::string& fileName);
  // The first damage of the library as it was opened: its directory, its
  // table names, and every table read whole (blob, stream form, rows); none
  // when every byte of it read. A damaged library must not be saved: what
  // did not read would be saved as missing. Raises when the working copy is
  // gone.
  std::optional<DatabaseDamage> FindDamage();
  // What would keep Save from replacing the library now: the same probes the
  // save makes, nothing written but a probe file beside the library that is
  // removed again. A dry run asks it to foretell the save.
  SaveObstacle FindSaveObstacle() const;

  // Writes every table into the library (into the file it links to, when it
  // is a symbolic link). A library that is read-only, held by a program in
  // this or another process, or in a folder that takes no new file shows a
  // notice and ends in the silent abort with nothing written; one whose
  // volume has no room for the new content raises ESaveRefused with nothing
  // written. A library that
  // changed on disk since this project opened or last saved it is not
  // replaced: ELibraryChanged. A missing working copy raises. On failure the
  // library keeps its previous content and the error reaches the caller.
  void Save();
  // Saves as Save does and lets the library go: each table's rows are let go
  // once written and the working copy is deleted instead of being brought up
  // to date, so every later read of a table, and every later save, raises.
  // A failed SaveAndClose may have let rows go already: the project is not
  // saved again.
  void SaveAndClose();

  // Writes the tables into fileName; nothing in this class.
  virtual void SaveTo(const std::string& fileName);
  virtual void PrepareOpen() {}
  virtual void AfterOpen() {}
  virtual std::string ClassName() const { return "TBaseDekPrj"; }

  // Reads one table of the working copy into list as rows of rowClass; a table
  // the file lacks is traced and leaves the list empty, and so does one that
  // does not read, which is then remembered as unreadable. Raises when the
  // working copy is gone.
  void ReadTableRows(std::string_view tableName, const TRowClass& rowClass, TCustomObjList& list);
  // Hands the rows ReadTableRows would read to visitRow, one row object
  // reused, none kept, with only the properties props (indexes) read; false,
  // maybe after some rows, when the stored table is absent or does not read
  // that way (the caller reads it whole). Raises when the working copy is
  // gone.
  bool VisitStoredRows(std::string_view tableName, const TRowClass& rowClass,
                       const std::vector<int>& props,
                       const std::function<void(const TBaseDek&)>& visitRow);
  // Whether the table is in the working copy but did not read.
  bool TableUnreadable(std::string_view tableName) const;

  // The hook every later save tells; nullptr for none. Not owned.
  void SetReplaceHook(LibraryReplaceHook* hook) { replaceHook_ = hook; }

  bool Modified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }
  bool Busy() const { return busy_; }
  int32_t LibraryID() const { return libraryId_; }
  void SetLibraryID(int32_t id) { libraryId_ = id; }
  const std::string& FileName() const { return fileName_; }
  const std::string& WorkingCopy() const { return workingCopy_; }
  // The tables the library held when it was opened, in directory order.
  const std::vector<std::string>& TableNames() const { return tableNames_; }

  Machine& GetMachine() const { return machine_; }
  UserInterface* GetUserInterface() const { return ui_; }

  // The file a save by this process writes before it replaces the library.
  std::string PendingSaveFile(const std::string& fileName) const;

 protected:
  // Sets the busy flag for a scope and restores the previous state after it,
  // also when the scope ends with an error.
  class BusyScope {
   public:
    explicit BusyScope(TBaseDekPrj& project) : project_(project), previous_(project.busy_) {
      project.busy_ = true;
    }
    ~BusyScope() { project_.busy_ = previous_; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

   private:
    TBaseDekPrj& project_;
    bool previous_;
  };
  void SetBusy(bool busy) { busy_ = busy; }
  // Whether the save under way is SaveAndClose's: the rows it writes are
  // not needed afterwards.
  bool Closing() const { return closing_; }
  // Stores a table that did not read into target exactly as the working copy
  // holds it (its blob bytes); raises when its bytes lie outside the file.
  void KeepStoredTable(std::string_view tableName, TFileDB& target);

 private:
  void CheckWorkingCopy() const;
  // The file tables are read from: the working copy, or the library itself
  // when it is read in place.
  const std::string& StoredFile() const { return readingInPlace_ ? fileName_ : workingCopy_; }
  // Save's writing of the library; the file written, empty when the project
  // holds no library.
  std::string SaveLibrary();
  void ReplaceLibrary(const std::string& target);
  void RestoreLibraryFromWorkingCopy(const std::string& target);

  Machine& machine_;
  UserInterface* ui_;
  LibraryReplaceHook* replaceHook_ = nullptr;
  bool modified_ = false;
  bool busy_ = false;
  bool closing_ = false;
  std::string fileName_;
  std::string workingCopy_;
  bool readingInPlace_ = false;
  int32_t libraryId_ = 0;
  std::vector<std::string> tableNames_;
  std::vector<std::string> unreadableTables_;
};

}  // namespace xxj
