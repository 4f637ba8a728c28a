#pragma once
// A file replaced whole or not at all. The new content is written beside the
// file under a name of this process (a pending save, see Leftovers), made
// durable, and renamed over the file: at every moment the file is the old
// one or the new one, also when the run is killed, and what a killed run
// left beside it goes at the next run.

#include <functional>
#include <string>

namespace xxj {

class Machine;

class FileReplacement {
 public:
  // Prepares to replace target (a machine path); a pending file left by an
  // earlier replacement of this process goes, nothing else is written yet.
  FileReplacement(Machine& machine, std::string target);
  // Unless committed, removes the pending file: the target stays as it was.
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  const std::string& Target() const { return target_; }
  // Where the new content is written before it takes the target's place.
  const std::string& PendingPath() const { return pending_; }

  // Puts the pending file in the target's place: makes it durable, runs
  // beforeRename (the last moment the old target is in place, for a last
  // check that it may go or a link that keeps it), renames, and makes the
  // rename durable. Throws, naming the target, when a step fails; Replaced()
  // then tells whether the target already holds the new content.
  void Commit(const std::function<void()>& beforeRename = {});
  bool Replaced() const { return replaced_; }

 private:
  Machine& machine_;
  std::string target_;
  std::string pending_;
  bool replaced_ = false;
};

}  // namespace xxj
