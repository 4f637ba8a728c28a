#pragma once
// Undo of a kept run: every library and legacy database the run wrote gets
// its old version back, each by one rename on its own volume. A file that
// changed after the run (another import, the host program saving) is not
// put back unless forced: then nothing of the run is put back. An undo
// retried after one that failed part way puts back what is left and says
// which files were back already.

#include <string>
#include <vector>

namespace xxj {

class Machine;
class UserInterface;

struct UndoResult {
  bool done = false;               // every file of the run is (or would be) as before it
  std::vector<std::string> lines;  // GBK, what became of each file, or why nothing did
};

// Undoes run (empty: the last run kept) and removes its record once every
// file is back. force puts back files that changed after the run too.
// dryRun only tells what the undo would put back: nothing is written.
UndoResult UndoRun(Machine& machine, const std::string& run, bool force, bool dryRun = false);

// Whether a run of that name is kept.
bool RunIsKept(Machine& machine, const std::string& run);

// The runs kept, one line each with its files, oldest first (GBK).
std::vector<std::string> ListRuns(Machine& machine);

// Exit statuses of an undo.
constexpr int kUndoDone = 0;
constexpr int kUndoRefused = 1;  // nothing or not everything was put back
constexpr int kUndoNotRun = 2;   // the machine could not be claimed

// The undo as the installer offers it: with the machine claimed as for a
// run, the outcome in a box of its own.
int UndoWithBox(Machine& machine, UserInterface* ui, const std::string& run, bool force,
                bool dryRun = false);

}  // namespace xxj
