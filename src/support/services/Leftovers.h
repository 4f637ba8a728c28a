#pragma once
// What a run keeps on disk while it works (a library's private working copy,
// the new content of a library being saved, a copy in progress) is named so
// that a later run recognises it and can tell whether its owner still runs:
// a fixed mark, the owning process id and, for a working copy, a GUID. A run
// that is killed leaves such files behind; the next run removes those whose
// owners are gone. It never removes a file whose owner runs (two installers
// may work at once), a link, a folder, or a name that is not exactly one of
// these.

#include <string>

namespace xxj {

class Machine;

// A new private working copy: "<temporary folder>xxjwork-<process id>-{GUID}".
std::string NewWorkingCopyPath(Machine& machine);
// The file a save of file writes before it replaces it:
// "<file>.saving-<process id>".
std::string PendingSavePath(Machine& machine, const std::string& file);

// Whose a working folder is, by the owner mark inside it.
enum class FolderOwner { Unmarked, Running, Gone };

// Puts the owner mark of this process, an empty file
// "xxjowner-<process id>", into folder.
void MarkFolderOwner(Machine& machine, const std::string& folder);
FolderOwner FolderOwnerOf(Machine& machine, const std::string& folder);

// Removes the working copies in the temporary folder, and copies in progress
// onto them, whose owners no longer run; a trace line names each one.
void RemoveStaleWorkingCopies(Machine& machine);
// Removes the pending saves of file, and copies in progress onto them or onto
// file, whose owners no longer run; a trace line names each one.
void RemoveStaleSaves(Machine& machine, const std::string& file);

}  // namespace xxj
