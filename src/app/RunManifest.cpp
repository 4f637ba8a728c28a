/*
 * Writes and reads a run's manifest as tab-separated lines. Every Append function builds its
 * fields and hands them to AppendLine, which converts each line to UTF-8, adds it at the end of
 * the file and flushes it. ReadRunManifest reverses this: it splits each complete line, converts
 * the fields back to GBK and dispatches on the first field. An after line only attaches to a keep
 * line read before it, so the writer must append the keep line first.
 */
#include "app/RunManifest.h"

#include <memory>
#include <string_view>

#include "platform/Machine.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "support/services/FileRoutines.h"

namespace xxj {

namespace {

// Splits on every tab, so an empty line gives one empty field and fields[0] always exists;
// "after\tX\tH" gives three fields. On the last field tab is npos, and substr clamps the length to
// the end.
std::vector<std::string> Fields(std::string_view line) {
  std::vector<std::string> fields;
  for (size_t start = 0;;) {
    const size_t tab = line.find('\t', start);
    fields.emplace_back(line.substr(start, tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

// OpenAlways creates the manifest on the first append. Each call seeks to the end, so lines are
// never overwritten. A short write or failed flush raises like a failed open, and reason only says
// more when the open itself failed.
void AppendLine(Machine& machine, const std::string& path, const std::vector<std::string>& fields) {
  std::string line;
  for (const std::string& field : fields) line += (line.empty() ? "" : "\t") + Utf8FromGbk(field);
  line += "\n";
  std::string reason;
  const std::unique_ptr<FileHandle> file = machine.OpenFile(path, FileAccess::ReadWrite, kShareRead,
                                                            FileDisposition::OpenAlways, &reason);
  if (!file || file->Seek(0, SeekOrigin::End) < 0 ||
      file->Write(line.data(), static_cast<int64_t>(line.size())) !=
          static_cast<int64_t>(line.size()) ||
      !file->Flush())
    throw Exception(Gbk("无法写入撤销记录“") + path + Gbk("”：") + reason);
}

// Gives the first keep entry for that library, or null when none was read yet.
KeptFile* FileOf(RunManifest& manifest, const std::string& library) {
  for (KeptFile& file : manifest.files)
    if (file.library == library) return &file;
  return nullptr;
}

}  // namespace

RunManifest ReadRunManifest(Machine& machine, const std::string& path) {
  RunManifest manifest;
  std::string bytes;
  // A missing or unreadable file gives the empty manifest, with an empty run name.
  if (!ReadWholeFile(machine, path, bytes)) return manifest;
  for (size_t start = 0; start < bytes.size();) {
    const size_t end = bytes.find('\n', start);
    if (end == std::string::npos) break;  // cut short by a kill
    std::vector<std::string> fields = Fields(std::string_view(bytes).substr(start, end - start));
    start = end + 1;
    // Fields are matched after conversion back to GBK, the same text the writer was given.
    for (std::string& field : fields) field = GbkFromUtf8(field);
    // Three fields is a run line without a version, which leaves version empty. A later run line
    // would replace the earlier values. Lines with an unknown tag or the wrong field count are
    // skipped.
    if (fields[0] == "run" && (fields.size() == 3 || fields.size() == 4)) {
      manifest.run = fields[1];
      manifest.time = fields[2];
      if (fields.size() == 4) manifest.version = fields[3];
    } else if (fields[0] == "keep" && fields.size() == 5) {
      const auto kind =
          fields[1] == "database" ? KeptFile::Kind::Database : KeptFile::Kind::Library;
      manifest.files.push_back({kind, fields[2], fields[3], fields[4], {}});
    } else if (fields[0] == "after" && fields.size() == 3) {
      // An after line for a library with no earlier keep line is dropped.
      if (KeptFile* file = FileOf(manifest, fields[1])) file->after.push_back(fields[2]);
    } else if (fields[0] == "plugin" && fields.size() == 2) {
      manifest.pluginFolders.push_back(fields[1]);
    }
  }
  return manifest;
}

void AppendRunLine(Machine& machine, const std::string& path, const std::string& run,
                   const std::string& time, const std::string& version) {
  AppendLine(machine, path, {"run", run, time, version});
}

void AppendKeepLine(Machine& machine, const std::string& path, const KeptFile& file) {
  AppendLine(machine, path,
             {"keep", file.kind == KeptFile::Kind::Database ? "database" : "library", file.library,
              file.kept, file.before});
}

void AppendAfterLine(Machine& machine, const std::string& path, const std::string& library,
                     const std::string& after) {
  AppendLine(machine, path, {"after", library, after});
}

}  // namespace xxj

namespace xxj {

void AppendPluginLine(Machine& machine, const std::string& path, const std::string& folder) {
  AppendLine(machine, path, {"plugin", folder});
}

}  // namespace xxj
