#pragma once
// The record a run keeps of what it replaced, so that it can be undone: the
// first time the run writes a library or legacy database, its old version
// is kept on the library's own volume (a second name for a quota library's
// file, which costs no copy; a copy of a database) and the manifest names
// it with the SHA-256 before and after. The record is made on the first
// write: a run that writes nothing leaves none.

#include <string>
#include <vector>

#include "app/RunHistory.h"
#include "import/LibraryKeeper.h"

namespace xxj {

class Machine;

class TRunJournal : public LibraryKeeper {
 public:
  explicit TRunJournal(Machine& machine);

  void BeforeReplace(const std::string& library, const std::string& newContent) override;
  void KeepDatabase(const std::string& path, SqlConnection& connection) override;
  void DatabaseImported(const std::string& path) override;
  // Noted in the record of a run that keeps something; a run whose only
  // writer was the plug-in keeps no record, as nothing of it can be put back.
  void HandedToPlugin(const std::string& libraryFolder) override;

  // The run's name; empty while it kept nothing.
  const std::string& Run() const { return run_; }

 private:
  // The manifest, made with the run's folder on the first call; runs beyond
  // the last five go then, so that runs killed again and again do not pile
  // up.
  const std::string& Manifest();
  bool Kept(const std::string& library) const;
  // Records the old version first, so a run killed at any point leaves a
  // manifest naming every version it kept.
  KeptFile Record(KeptFile::Kind kind, const std::string& library, const std::string& before);

  Machine& machine_;
  TRunHistory history_;
  std::string run_;
  std::string manifest_;
  std::vector<std::string> kept_;  // the libraries kept so far
  // Folders handed to the plug-in before the record was made.
  std::vector<std::string> pluginFolders_;
};

}  // namespace xxj
