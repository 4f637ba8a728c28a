#pragma once
// What a run that can be undone asks of the routes: the old version of
// every quota library and legacy database it writes is kept before the new
// one takes its place.

#include <string>

#include "quota/BaseDekPrj.h"

namespace xxj {

class SqlConnection;

class LibraryKeeper : public LibraryReplaceHook {
 public:
  // Before the import's transaction: keeps a copy of the open database at
  // path. An error means the database must not be written.
  virtual void KeepDatabase(const std::string& path, SqlConnection& connection) = 0;
  // After the import of the database at path has ended, committed or not.
  virtual void DatabaseImported(const std::string& path) = 0;
  // The editor plug-in imported prices into the installation's library
  // folder: nothing of it is kept, and an undo says so.
  virtual void HandedToPlugin(const std::string& /*libraryFolder*/) {}
};

}  // namespace xxj
