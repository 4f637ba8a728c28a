/*
 * Implements path splitting and the file, folder and platform-value routines over a Machine. Path
 * scans step character by character with GbkCharLength, so a GBK trail byte is never taken for a
 * delimiter. The folder routines list entries through Machine::FindFiles and recurse into
 * subfolders. The file comparison and the hash read through FileHandle in 64 KiB pieces.
 */
#include "support/services/FileRoutines.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/Machine.h"
#include "support/base/GbkChar.h"
#include "support/base/Sha256.h"

namespace xxj {
namespace {

// Index of the last single-byte character of path found in delimiters, or
// npos. A GBK trail byte can equal "\" (0x5C), so the path is walked
// character by character instead of searched from the end.
size_t LastDelimiter(const std::string& path, std::string_view delimiters) {
  size_t last = std::string::npos;
  // Stepping by character length skips trail bytes: in the bytes 0x81 0x5C the 0x5C is a trail
  // byte and is not looked at as a delimiter.
  for (size_t i = 0; i < path.size(); i += GbkCharLength(path, i)) {
    if (delimiters.find(path[i]) != std::string_view::npos) last = i;
  }
  return last;
}

bool EndsWithBackslash(const std::string& path) {
  // True only when the last "\" that is a character of its own is the final byte.
  return !path.empty() && LastDelimiter(path, "\\") == path.size() - 1;
}

bool IsDots(const std::string& name) {
  return name == "." || name == "..";
}

// "C:" or "\\server\share" at the start of path; empty when there is none.
std::string ExtractFileDrive(const std::string& path) {
  // The first byte must be a single-byte character, so a ":" at index 1 cannot belong to a
  // double-byte character.
  if (path.size() >= 2 && path[1] == ':' && !IsGbkLeadByte(path[0])) return path.substr(0, 2);
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
    size_t slashes = 0;
    size_t i = 2;
    for (; i < path.size(); i += GbkCharLength(path, i)) {
      // Stops at the second "\" after the leading pair, which is left out: "\\srv\share\a.txt"
      // gives "\\srv\share". With fewer slashes the whole path is returned.
      if (path[i] == '\\' && ++slashes == 2) break;
    }
    return path.substr(0, i);
  }
  return {};
}

}  // namespace

std::string ExtractFilePath(const std::string& path) {
  const size_t last = LastDelimiter(path, "\\:");
  // The delimiter is kept, so "C:a.txt" gives "C:" and "C:\a\b.txt" gives "C:\a\".
  return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

std::string ExtractFileName(const std::string& path) {
  const size_t last = LastDelimiter(path, "\\:");
  return last == std::string::npos ? path : path.substr(last + 1);
}

int FindFiles(Machine& machine, const std::string& folder, const std::string& extension,
              std::vector<std::string>& list, bool recursive) {
  const std::string base = WithTrailingBackslash(folder);
  // An extension of ".txt" gives the pattern base + "*.txt"; an empty one gives "*.*".
  const std::string pattern = base + "*" + (extension.empty() ? std::string(".*") : extension);
  int count = 0;
  for (const FindData& entry : machine.FindFiles(pattern)) {
    if (entry.attributes & (kFileAttributeDirectory | kFileAttributeSystem)) continue;
    list.push_back(base + entry.name);
    ++count;
  }
  if (!recursive) return count;
  // A second listing of every entry, because folder names need not match the extension pattern;
  // each subfolder's files are appended after all of its parent's files.
  for (const FindData& entry : machine.FindFiles(base + "*.*")) {
    if (!(entry.attributes & kFileAttributeDirectory) || IsDots(entry.name)) continue;
    count += FindFiles(machine, base + entry.name + "\\", extension, list, true);
  }
  return count;
}

std::string WithTrailingBackslash(const std::string& path) {
  if (path.empty() || EndsWithBackslash(path)) return path;
  return path + "\\";
}

void DeleteFolderTree(Machine& machine, const std::string& folder, bool resetAttributes) {
  // An empty folder would make base empty and the listing would search the current directory.
  if (folder.empty()) return;
  // A linked folder's contents belong elsewhere: only the link goes.
  const uint32_t own = machine.GetFileAttributes(folder);
  // A missing folder gives kInvalidFileAttributes and goes on: the listing finds nothing and the
  // removal fails without a report.
  if (own != kInvalidFileAttributes && (own & kFileAttributeReparsePoint)) {
    machine.DeleteFile(folder);
    return;
  }
  const std::string base = WithTrailingBackslash(folder);
  for (const FindData& entry : machine.FindFiles(base + "*.*")) {
    if (IsDots(entry.name)) continue;
    const std::string path = base + entry.name;
    if (entry.attributes & kFileAttributeReparsePoint) {
      // Resetting attributes would change the link's target, not the link.
      machine.DeleteFile(path);
      continue;
    }
    if (entry.attributes & kFileAttributeDirectory) {
      // The reset reaches into subfolders too: a read-only file further down
      // would otherwise keep the whole branch alive.
      DeleteFolderTree(machine, path, resetAttributes);
      continue;
    }
    if (resetAttributes) machine.SetFileAttributes(path, kFileAttributeNormal);
    machine.DeleteFile(path);
  }
  // The folder's own attributes are reset too, so that a read-only folder can be removed.
  if (resetAttributes) machine.SetFileAttributes(folder, kFileAttributeNormal);
  // Fails, unreported, when any entry inside could not be deleted.
  machine.RemoveDirectory(folder);
}

std::string GetPersonalFolder(Machine& machine) {
  const auto key = machine.OpenRegistryKey(
      RegistryHive::CurrentUser,
      "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
      RegistryView::Native);
  // A missing key gives an empty text.
  return key ? key->ReadString("Personal") : std::string();
}

std::string GetTempDirectory(Machine& machine) {
  return machine.TempPath();
}

std::string NewGuidString(Machine& machine) {
  const std::array<uint8_t, 16> b = machine.NewGuid();
  // The bytes are the GUID as laid out in memory: the first three fields are
  // little-endian numbers, the last eight bytes are printed in order.
  char text[39];
  // Bytes 3 to 0, then 5 and 4, then 7 and 6 are reversed for the three little-endian fields. The
  // 39-byte buffer holds the 38 characters and the terminating zero.
  std::snprintf(text, sizeof text,
                "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[3],
                b[2], b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13],
                b[14], b[15]);
  return text;
}

std::string ApplicationFolder(Machine& machine) {
  return ExtractFilePath(machine.ExecutablePath());
}

std::string ResolveRelativeFile(Machine& machine, const std::string& baseFile,
                                const std::string& name) {
  // Without a drive in baseFile, name is returned as it is.
  if (ExtractFileDrive(baseFile).empty()) return name;
  if (!ExtractFileDrive(name).empty()) return machine.FullPath(name);
  // Otherwise name is appended to baseFile's folder: "C:\a\b.ini" with "c.txt" gives "C:\a\c.txt".
  return ExtractFilePath(baseFile) + name;
}

bool ReadWholeFile(Machine& machine, const std::string& path, std::string& bytes) {
  const std::unique_ptr<FileHandle> file =
      machine.OpenFile(path, FileAccess::Read, kShareReadWrite, FileDisposition::OpenExisting);
  if (!file) return false;
  const int64_t size = file->Size();
  if (size < 0) return false;
  bytes.resize(static_cast<size_t>(size));
  for (int64_t done = 0; done < size;) {
    const int64_t got = file->Read(bytes.data() + done, size - done);
    // A read that ends early, as when the file shrinks while it is read, gives false; bytes then
    // keeps the size it was given, only partly filled.
    if (got <= 0) return false;
    done += got;
  }
  return true;
}

bool SameFileBytes(Machine& machine, const std::string& a, const std::string& b) {
  const std::unique_ptr<FileHandle> first =
      machine.OpenFile(a, FileAccess::Read, kShareReadWrite, FileDisposition::OpenExisting);
  const std::unique_ptr<FileHandle> second =
      machine.OpenFile(b, FileAccess::Read, kShareReadWrite, FileDisposition::OpenExisting);
  // Files of different sizes are unequal without any reading.
  if (!first || !second || first->Size() != second->Size()) return false;
  constexpr int64_t kPiece = 1 << 16;
  std::vector<char> x(kPiece), y(kPiece);
  for (;;) {
    const int64_t got = first->Read(x.data(), kPiece);
    // The second file must return exactly as many bytes as the first returned.
    if (got < 0 || second->Read(y.data(), got) != got) return false;
    // Both files are at their end, and the sizes were equal, so every piece matched.
    if (got == 0) return true;
    if (std::memcmp(x.data(), y.data(), static_cast<size_t>(got)) != 0) return false;
  }
}

std::string FileSha256(Machine& machine, const std::string& path) {
  const std::unique_ptr<FileHandle> file =
      machine.OpenFile(path, FileAccess::Read, kShareReadWrite, FileDisposition::OpenExisting);
  if (!file) return {};
  constexpr int64_t kPiece = 1 << 16;
  std::vector<char> piece(kPiece);
  Sha256 sha;
  for (;;) {
    const int64_t got = file->Read(piece.data(), kPiece);
    if (got < 0) return {};
    // An empty file reaches this at once and gives the digest of no bytes.
    if (got == 0) return DigestHex(sha.Finish());
    sha.Update(piece.data(), static_cast<size_t>(got));
  }
}

}  // namespace xxj
