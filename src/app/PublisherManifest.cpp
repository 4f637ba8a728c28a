/*
 * Writes and reads the publisher manifest text, and compares a manifest with what an installer
 * actually carries. ManifestText gives a manifest one text, and ReadManifest accepts only that
 * form, checking the lines in their fixed order and naming the first line that fails.
 * DescribePackage hashes one package record and reads its header. ManifestDiscrepancy checks the
 * target, then the package count, then each package, then the INI text, and returns the first
 * mismatch as a message.
 */
#include "app/PublisherManifest.h"

#include <algorithm>
#include <charconv>

#include "app/Payload.h"
#include "package/Dataset.h"
#include "package/uVelFile.h"
#include "support/base/Errors.h"
#include "support/base/Sha256.h"
#include "support/base/Stream.h"
#include "support/base/TextEncoding.h"

namespace xxj {
namespace {

// ReadManifest compares the first line with this exactly, so any other text is refused as not a
// manifest.
constexpr char kFirstLine[] = "xxjinstall manifest 1";

[[noreturn]] void Unreadable(const std::string& fileName, size_t line, const std::string& what) {
  throw Exception(Gbk("发布者清单") + fileName + Gbk("第") + std::to_string(line) +
                  Gbk("行无法读取：") + what);
}

// Takes up to count words split at single spaces. Two spaces in a row give an empty word, which
// the callers then refuse. rest gets whatever follows the last word taken. Example: "a b c d" with
// count 2 gives {"a","b"} and rest "c d".
std::vector<std::string> Words(const std::string& line, size_t count, std::string* rest) {
  std::vector<std::string> words;
  size_t at = 0;
  while (words.size() < count && at <= line.size()) {
    const size_t space = line.find(' ', at);
    if (space == std::string::npos) {
      words.push_back(line.substr(at));
      // Moving past the end stops the loop and leaves rest empty.
      at = line.size() + 1;
    } else {
      words.push_back(line.substr(at, space - at));
      at = space + 1;
    }
  }
  if (rest != nullptr) *rest = at <= line.size() ? line.substr(at) : std::string();
  return words;
}

// A number in the one form the writer gives it, so that one manifest has
// one text: no sign but a minus, no leading zero, no "-0".
template <typename T>
bool Number(const std::string& text, T& value) {
  // digits is the index of the first digit. The function refuses empty text, a lone minus, a zero
  // before more digits (such as "007") and "-0". from_chars must use up the whole text, so "12x"
  // fails, and it also fails when the value overflows T.
  const size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
  if (text.size() == digits || (text.size() > digits + 1 && text[digits] == '0') ||
      text == "-0")
    return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// Exactly 64 lower-case hexadecimal digits; upper case is refused.
bool IsDigest(const std::string& text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// Checks only the YYYY-MM shape: the first month digit must be 0 or 1, and the second may be any
// digit.
bool IsMonth(const std::string& text) {
  return text.size() == 7 && text[4] == '-' &&
         std::all_of(text.begin(), text.begin() + 4, [](char c) { return c >= '0' && c <= '9'; }) &&
         text[5] >= '0' && text[5] <= '1' && text[6] >= '0' && text[6] <= '9';
}

std::string MonthOf(int32_t dayNumber) {
  return DateTimeText(dayNumber).substr(0, 7);
}

}  // namespace

// CheckPublisher compares the signature's trusted comment with this text for the manifest's
// sequence number.
std::string SequenceComment(uint64_t sequence) {
  return "sequence " + std::to_string(sequence);
}

// Every line ends in LF, the last one too, as ReadManifest requires. A name is refused if it holds
// CR or LF, because either would break its line.
std::string ManifestText(const PublisherManifest& manifest) {
  std::string text = std::string(kFirstLine) + "\n";
  text += "sequence " + std::to_string(manifest.sequence) + "\n";
  text += "target " + manifest.target + "\n";
  text += "ini " + std::to_string(manifest.iniSize) + " " + manifest.iniSha256 + "\n";
  for (const ManifestPackage& p : manifest.packages) {
    if (p.name.find_first_of("\r\n") != std::string::npos)
      throw Exception(Gbk("信息价文件名不能含有换行：") + GbkFromUtf8(p.name));
    text += "package " + std::to_string(p.size) + " " + p.sha256 + " " +
            std::to_string(p.libraryId) + " " + p.firstMonth + " " + p.lastMonth + " " + p.name +
            "\n";
  }
  return text;
}

PublisherManifest ReadManifest(const std::string& text, const std::string& fileName) {
  // With the final LF required, the split below never meets npos and yields no empty trailing
  // line. For example, "a\nb\n" gives "a" and "b".
  if (text.empty() || text.back() != '\n') Unreadable(fileName, 1, Gbk("清单没有以换行结束"));
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (lines[0] != kFirstLine) Unreadable(fileName, 1, Gbk("不是信息价安装程序的清单"));
  // With fewer than four lines, the line number given is the first missing line. With exactly
  // four, the header is complete but no package is listed.
  if (lines.size() < 4) Unreadable(fileName, lines.size() + 1, Gbk("清单不完整"));
  if (lines.size() == 4) Unreadable(fileName, 5, Gbk("清单没有列出信息价文件"));
  PublisherManifest manifest;
  auto words = Words(lines[1], 2, nullptr);
  // Words drops anything after the second word here, so the line is rebuilt and compared to catch
  // extra text. A sequence of 0 is refused.
  if (words.size() != 2 || words[0] != "sequence" || !Number(words[1], manifest.sequence) ||
      manifest.sequence == 0 || lines[1] != "sequence " + words[1])
    Unreadable(fileName, 2, Gbk("序号"));
  if (lines[2] != "target linux" && lines[2] != "target windows")
    Unreadable(fileName, 3, Gbk("目标系统"));
  manifest.target = lines[2].substr(7);
  // Asking for four words makes any extra word show up as a fourth one, which is then refused.
  words = Words(lines[3], 4, nullptr);
  if (words.size() != 3 || words[0] != "ini" || !Number(words[1], manifest.iniSize) ||
      !IsDigest(words[2]))
    Unreadable(fileName, 4, Gbk("设置文本"));
  manifest.iniSha256 = words[2];
  for (size_t i = 4; i < lines.size(); ++i) {
    std::string name;
    // The name is whatever follows six words, so it may hold spaces. An empty name, or one
    // containing CR, is refused.
    words = Words(lines[i], 6, &name);
    ManifestPackage p;
    if (words.size() != 6 || words[0] != "package" || !Number(words[1], p.size) ||
        !IsDigest(words[2]) || !Number(words[3], p.libraryId) || !IsMonth(words[4]) ||
        !IsMonth(words[5]) || name.empty() || name.find('\r') != std::string::npos)
      Unreadable(fileName, i + 1, Gbk("信息价文件"));
    p.sha256 = words[2];
    p.firstMonth = words[4];
    p.lastMonth = words[5];
    p.name = name;
    manifest.packages.push_back(std::move(p));
  }
  return manifest;
}

std::string TargetSystemOf(TStream& file) {
  char magic[4] = {};
  file.SetPosition(0);
  const int64_t got = file.Read(magic, 4);
  // The two bytes "MZ" are enough for windows, while ELF needs all four magic bytes. A short read
  // leaves magic zeroed, so the result is empty.
  if (got >= 2 && magic[0] == 'M' && magic[1] == 'Z') return "windows";
  if (got == 4 && magic[0] == '\x7f' && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F')
    return "linux";
  return {};
}

ManifestPackage DescribePackage(TStream& file, int64_t offset, uint32_t size) {
  ManifestPackage p;
  p.size = size;
  Sha256 sha;
  std::vector<char> buffer(1 << 16);
  file.SetPosition(offset);
  // The record is hashed in 64 KiB pieces. The position then goes back to offset so the header can
  // be read from the same bytes.
  for (int64_t left = size; left > 0;) {
    const int64_t piece = std::min<int64_t>(left, static_cast<int64_t>(buffer.size()));
    file.ReadBuffer(buffer.data(), piece);
    sha.Update(buffer.data(), static_cast<size_t>(piece));
    left -= piece;
  }
  p.sha256 = DigestHex(sha.Finish());
  // A record too short for a header keeps library id 0 and empty months. IsMonth never lets empty
  // months into a read manifest, so such a record never matches one.
  if (size >= static_cast<uint32_t>(kPackageHeaderSize)) {
    PackageHeader header;
    file.SetPosition(offset);
    file.ReadBuffer(header.Bytes(), kPackageHeaderSize);
    p.libraryId = header.LibraryId();
    p.firstMonth = MonthOf(header.StartDate());
    p.lastMonth = MonthOf(header.EndDate());
  }
  return p;
}

std::string ManifestDiscrepancy(const PublisherManifest& manifest, TStream& file,
                                const PayloadLayout& layout, const std::string& fileName) {
  const std::string in = Gbk("安装程序") + fileName;
  const std::string target = TargetSystemOf(file);
  if (target != manifest.target)
    return in + Gbk("是") + (target.empty() ? Gbk("未知系统") : target) +
           Gbk("的程序，发布者签名的目标系统是") + manifest.target;
  // The count is compared before the loop, so manifest.packages[i] stays in range.
  if (manifest.packages.size() != layout.packages.size())
    return in + Gbk("带有") + std::to_string(layout.packages.size()) +
           Gbk("个信息价文件，发布者清单列出") + std::to_string(manifest.packages.size()) +
           Gbk("个");
  for (size_t i = 0; i < layout.packages.size(); ++i) {
    const ManifestPackage& listed = manifest.packages[i];
    const ManifestPackage found =
        DescribePackage(file, layout.packages[i].offset, layout.packages[i].size);
    const std::string package = in + Gbk("中的第") + std::to_string(i + 1) +
                                Gbk("个信息价文件（") + GbkFromUtf8(listed.name) + Gbk("）");
    // Content is compared first, so a changed package is reported as changed content, not as a
    // wrong library or period.
    if (found.size != listed.size || found.sha256 != listed.sha256)
      return package + Gbk("的内容与发布者清单不符");
    if (found.libraryId != listed.libraryId || found.firstMonth != listed.firstMonth ||
        found.lastMonth != listed.lastMonth)
      return package + Gbk("的定额库编号或期间与发布者清单不符");
  }
  const std::string ini = ReadPayloadIni(file, layout);
  // Covers the INI text as stored, including its digest section.
  if (ini.size() != manifest.iniSize || Sha256::HexOf(ini) != manifest.iniSha256)
    return in + Gbk("中的设置文本与发布者清单不符");
  return {};
}

}  // namespace xxj
