#pragma once
// The manifest of one kept run: a UTF-8 text, one record a line, appended
// and flushed as the run goes, so that a run killed at any point leaves a
// manifest that tells what it had done:
//
//   run <TAB> RUN <TAB> time stamp (UTC) <TAB> version of the installer
//   keep <TAB> library|database <TAB> library <TAB> kept version <TAB> SHA-256 before
//   after <TAB> library <TAB> SHA-256 after a write of this run
//   plugin <TAB> library folder whose prices the editor plug-in imported
//
// A keep line is written before the old version is kept, and an after line
// before a library's new content takes its place (after the commit for a
// database). A last line cut short by a kill is no record. A run line of an
// installer older than versions has no version.

#include <string>
#include <vector>

namespace xxj {

class Machine;

struct KeptFile {
  enum class Kind { Library, Database };
  Kind kind = Kind::Library;
  std::string library;             // GBK Windows path
  std::string kept;                // GBK Windows path of the old version
  std::string before;              // SHA-256 of the library before the run
  std::vector<std::string> after;  // SHA-256 of each state the run wrote
};

struct RunManifest {
  std::string run;   // the run's name
  std::string time;  // when it started, UTC
  std::string version;  // of the installer that made it; empty when older
  std::vector<KeptFile> files;
  // The library folders the run handed to the editor plug-in: what the
  // plug-in wrote is not kept, and cannot be put back.
  std::vector<std::string> pluginFolders;
};

// Reads the manifest at path; a file that is missing or holds no run line
// gives an empty run name.
RunManifest ReadRunManifest(Machine& machine, const std::string& path);

// Appends lines to the manifest at path and makes them durable; raises
// naming the file when it cannot.
void AppendRunLine(Machine& machine, const std::string& path, const std::string& run,
                   const std::string& time, const std::string& version);
void AppendKeepLine(Machine& machine, const std::string& path, const KeptFile& file);
void AppendAfterLine(Machine& machine, const std::string& path, const std::string& library,
                     const std::string& after);
void AppendPluginLine(Machine& machine, const std::string& path, const std::string& folder);

}  // namespace xxj
