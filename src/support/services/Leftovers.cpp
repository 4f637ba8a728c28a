/*
 * Builds the names of files a run leaves on disk (working copies, pending saves, folder owner
 * marks) from a fixed mark and the process id, and parses such names back into the process ids
 * they record. The Take helpers read a name from the front, one part at a time, and append each
 * process id they read to an owners list. RemoveStale lists the files that match a wildcard and
 * lets a parser decide which names qualify. It deletes a file only when every process the name
 * records has stopped. FolderOwnerOf applies the same check to the empty marker files that
 * MarkFolderOwner creates.
 */
#include "support/services/Leftovers.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/Machine.h"
#include "support/base/TextEncoding.h"
#include "support/services/FileRoutines.h"
#include "support/services/Trace.h"

namespace xxj {
namespace {

constexpr std::string_view kWorkingCopyMark = "xxjwork-";
constexpr std::string_view kPendingSaveMark = ".saving-";
constexpr std::string_view kFolderOwnerMark = "xxjowner-";
// mkstemp's part of a copy in progress.
constexpr size_t kCopyUniqueLength = 6;
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
constexpr size_t kGuidLength = 38;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool IsLetterOrDigit(char c) {
  return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Each Take reads one part of a name off the front of rest; false when rest
// does not start with that part.
bool TakeText(std::string_view& rest, std::string_view text) {
  if (rest.substr(0, text.size()) != text) return false;
  rest.remove_prefix(text.size());
  return true;
}

// Reads at most 10 digits and rejects a leading zero, so "0" and "012" fail. It also rejects
// values above UINT32_MAX: "4294967296" has 10 digits but fails. An 11-digit run leaves its last
// digit in rest, and the caller's next check fails on it. The id is appended only on success.
bool TakeProcessId(std::string_view& rest, std::vector<uint32_t>& owners) {
  size_t digits = 0;
  uint64_t value = 0;
  while (digits < rest.size() && digits < 10 && IsDigit(rest[digits]))
    value = value * 10 + static_cast<uint64_t>(rest[digits++] - '0');
  // rest[0] is read only when digits > 0, so rest is not empty here.
  if (digits == 0 || rest[0] == '0' || value > UINT32_MAX) return false;
  owners.push_back(static_cast<uint32_t>(value));
  rest.remove_prefix(digits);
  return true;
}

bool TakeGuid(std::string_view& rest) {
  // The braces must sit at positions 0 and 37 and the dashes at 9, 14, 19 and 24, which is the
  // 8-4-4-4-12 grouping. Every other position must be a hex digit of either case.
  if (rest.size() < kGuidLength || rest[0] != '{' || rest[kGuidLength - 1] != '}') return false;
  for (size_t i = 1; i + 1 < kGuidLength; ++i) {
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash ? rest[i] != '-' : !IsHexDigit(rest[i])) return false;
  }
  rest.remove_prefix(kGuidLength);
  return true;
}

// ".xxjcopy-<process id>-XXXXXX", ending the name.
bool TakeCopyInProgress(std::string_view& rest, std::vector<uint32_t>& owners) {
  // The process id read here is appended after any read earlier, so a copy onto a working copy
  // records both its copier and the working copy's owner.
  if (!TakeText(rest, kCopyInProgressTag) || !TakeProcessId(rest, owners) || !TakeText(rest, "-"))
    return false;
  if (rest.size() != kCopyUniqueLength || !std::all_of(rest.begin(), rest.end(), IsLetterOrDigit))
    return false;
  // Emptied so that callers see the whole name as consumed.
  rest = {};
  return true;
}

// The processes a working copy's name records, or none when it is not one.
std::vector<uint32_t> WorkingCopyOwners(std::string_view name) {
  std::vector<uint32_t> owners;
  if (!TakeText(name, kWorkingCopyMark) || !TakeProcessId(name, owners) || !TakeText(name, "-") ||
      !TakeGuid(name))
    return {};
  // Only two endings are accepted: the name stops right after the GUID, or it carries a
  // copy-in-progress suffix. Any other trailing text yields no owners, so the file is kept.
  if (name.empty() || TakeCopyInProgress(name, owners)) return owners;
  return {};
}

// The processes a leftover of saving fileName records, or none when the name
// is not one.
std::vector<uint32_t> SaveOwners(std::string_view name, std::string_view fileName) {
  // The name must be strictly longer than fileName, so the file itself never matches.
  if (name.size() <= fileName.size() || !SameTextAscii(name.substr(0, fileName.size()), fileName))
    return {};
  name.remove_prefix(fileName.size());
  std::vector<uint32_t> owners;
  if (TakeText(name, kPendingSaveMark)) {
    if (!TakeProcessId(name, owners)) return {};
    if (name.empty()) return owners;
  }
  if (TakeCopyInProgress(name, owners)) return owners;
  return {};
}

// Removes the plain files in folder matching pattern whose names record
// owners, none of them running.
void RemoveStale(Machine& machine, const std::string& folder, const std::string& pattern,
                 const std::function<std::vector<uint32_t>(std::string_view)>& ownersOf) {
  // The wildcard pattern only narrows the listing; ownersOf does the exact check on each name.
  for (const FindData& entry : machine.FindFiles(folder + pattern)) {
    // A link named like ours was not made by us, and removing it must not
    // reach what it points at.
    if (entry.attributes & (kFileAttributeDirectory | kFileAttributeReparsePoint)) continue;
    const std::vector<uint32_t> owners = ownersOf(entry.name);
    if (owners.empty()) continue;
    // The file is kept if any process the name records still runs.
    if (std::any_of(owners.begin(), owners.end(),
                    [&machine](uint32_t owner) { return machine.ProcessRunning(owner); }))
      continue;
    const std::string path = folder + entry.name;
    // Only successful deletions are traced; a file that could not be deleted is found again by the
    // next call.
    if (machine.DeleteFile(path)) TraceLine(machine, Gbk("删除遗留文件：") + path);
  }
}

}  // namespace

std::string NewWorkingCopyPath(Machine& machine) {
  return GetTempDirectory(machine) + std::string(kWorkingCopyMark) +
         std::to_string(machine.ProcessId()) + "-" + NewGuidString(machine);
}

std::string PendingSavePath(Machine& machine, const std::string& file) {
  return file + std::string(kPendingSaveMark) + std::to_string(machine.ProcessId());
}

void MarkFolderOwner(Machine& machine, const std::string& folder) {
  const std::string mark = WithTrailingBackslash(folder) + std::string(kFolderOwnerMark) +
                           std::to_string(machine.ProcessId());
  // The returned handle is not kept; FolderOwnerOf finds the mark by its name alone.
  machine.OpenFile(mark, FileAccess::Write, kShareRead, FileDisposition::CreateAlways);
}

FolderOwner FolderOwnerOf(Machine& machine, const std::string& folder) {
  std::vector<uint32_t> owners;
  const std::string pattern = WithTrailingBackslash(folder) + std::string(kFolderOwnerMark) + "*";
  for (const FindData& entry : machine.FindFiles(pattern)) {
    if (entry.attributes & (kFileAttributeDirectory | kFileAttributeReparsePoint)) continue;
    std::string_view rest = entry.name;
    std::vector<uint32_t> named;
    // Only names that are exactly the mark followed by a valid id count; "xxjowner-0" or
    // "xxjowner-12x" are ignored. Several marks add their ids together.
    if (TakeText(rest, kFolderOwnerMark) && TakeProcessId(rest, named) && rest.empty())
      owners.insert(owners.end(), named.begin(), named.end());
  }
  if (owners.empty()) return FolderOwner::Unmarked;
  const bool running = std::any_of(owners.begin(), owners.end(), [&machine](uint32_t owner) {
    return machine.ProcessRunning(owner);
  });
  // The result is Gone only when at least one mark exists and none of the processes it names runs.
  return running ? FolderOwner::Running : FolderOwner::Gone;
}

void RemoveStaleWorkingCopies(Machine& machine) {
  RemoveStale(machine, GetTempDirectory(machine), std::string(kWorkingCopyMark) + "*",
              WorkingCopyOwners);
}

void RemoveStaleSaves(Machine& machine, const std::string& file) {
  const std::string full = machine.FullPath(file);
  const std::string folder = ExtractFilePath(full);
  // ExtractFilePath's result is both cut off here and prefixed to each entry name in RemoveStale,
  // so it is the directory part of full.
  const std::string fileName = full.substr(folder.size());
  // A path with no directory part or no file name (for example one ending in a separator) removes
  // nothing.
  if (folder.empty() || fileName.empty()) return;
  RemoveStale(machine, folder, fileName + ".*",
              [&fileName](std::string_view name) { return SaveOwners(name, fileName); });
}

}  // namespace xxj
