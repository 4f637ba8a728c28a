#include "app/Payload.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "app/ExecutableImage.h"
#include "platform/IniFile.h"
#include "support/base/LittleEndian.h"
#include "support/base/Sha256.h"
#include "support/base/Stream.h"
#include "support/base/TextEncoding.h"

namespace xxj {
namespace {

constexpr int64_t kWordSize = 4;
constexpr int64_t kTrailerSize = 2 * kWordSize;

uint32_t WordAt(TStream& file, int64_t position) {
  file.SetPosition(position);
  return ReadLE<uint32_t>(file);
}

[[noreturn]] void Damaged(const std::string& fileName, const std::string& what) {
  throw Exception(Gbk("安装程序") + fileName + Gbk("中的信息价数据已损坏：") + what);
}

// Reads the record whose size word starts at position, which lies inside
// [begin, end) as far as the caller has checked nothing; the record must end
// at or before end.
PayloadRecord RecordAt(TStream& file, int64_t position, int64_t end, const std::string& fileName,
                       const std::string& name) {
  if (position + kWordSize > end) Damaged(fileName, name + Gbk("的记录超出数据末尾"));
  PayloadRecord record;
  record.size = WordAt(file, position);
  record.offset = position + kWordSize;
  if (record.offset + int64_t{record.size} > end) {
    Damaged(fileName, name + Gbk("的大小") + std::to_string(record.size) + Gbk("超出数据末尾"));
  }
  return record;
}

// A file that is no executable, or one that ends where its image ends, was
// never given packages: telling its user the data is damaged would send them
// looking for the wrong fault.
bool CarriesNothingAfterImage(TStream& file) {
  if (!LooksExecutable(file)) return true;
  const std::optional<int64_t> imageEnd = ExecutableImageEnd(file);
  return imageEnd && *imageEnd == file.Size();
}

// The payload whose trailer ends at dataEnd.
PayloadLayout ReadLayoutEndingAt(TStream& file, int64_t dataEnd, const std::string& fileName) {
  if (dataEnd < kTrailerSize) Damaged(fileName, Gbk("文件太短，没有数据尾部"));
  const int64_t end = dataEnd - kTrailerSize;  // the records end where the trailer begins

  PayloadLayout layout;
  layout.end = dataEnd;
  layout.storedCount = WordAt(file, end);
  layout.payloadOffset = WordAt(file, end + kWordSize);
  if (int64_t{layout.payloadOffset} > end) Damaged(fileName, Gbk("数据尾部指向文件之外"));

  const uint32_t records = layout.storedCount == 0 ? 1 : layout.storedCount;
  // Each record takes at least its size word, and the INI record follows:
  // a count that cannot fit is refused before anything is walked.
  if ((int64_t{records} + 1) * kWordSize > end - layout.payloadOffset) {
    Damaged(fileName, Gbk("信息价文件个数") + std::to_string(layout.storedCount) +
                          Gbk("超出数据所能容纳的数量"));
  }
  int64_t position = layout.payloadOffset;
  layout.packages.reserve(records);
  for (uint32_t i = 0; i < records; ++i) {
    const PayloadRecord record = RecordAt(file, position, end, fileName,
                                          Gbk("第") + std::to_string(i + 1) + Gbk("个信息价文件"));
    layout.packages.push_back(record);
    position = record.offset + record.size;
  }
  layout.ini = RecordAt(file, position, end, fileName, Gbk("设置文本"));
  // The packaging step ends the INI record where the trailer begins; bytes
  // between them mean a count or sizes that do not belong to this file, as a
  // cut-off installer can show.
  if (layout.ini.offset + layout.ini.size != end) {
    Damaged(fileName, Gbk("记录的大小与数据尾部不符"));
  }
  return layout;
}

bool ZeroAt(TStream& file, int64_t position) {
  unsigned char byte = 1;
  file.SetPosition(position);
  return file.Read(&byte, 1) == 1 && byte == 0;
}

// An installer signed with Authenticode ends with the signature's
// certificate table, which the signing tool puts after every byte it signs:
// the payload ends where the table begins. The packer makes the file's
// length a multiple of 8; an installer packed before that was padded with
// up to 7 zeros by the signing tool, so the trailer may end before them.
PayloadLayout ReadLayout(TStream& file, const std::string& fileName) {
  const std::optional<CertificateTable> table = PeCertificateTable(file);
  if (!table || table->offset + table->size != file.Size())
    return ReadLayoutEndingAt(file, file.Size(), fileName);
  try {
    return ReadLayoutEndingAt(file, table->offset, fileName);
  } catch (const Exception&) {
    for (int64_t zeros = 1; zeros < 8 && ZeroAt(file, table->offset - zeros); ++zeros) {
      try {
        return ReadLayoutEndingAt(file, table->offset - zeros, fileName);
      } catch (const Exception&) {
      }
    }
    throw;
  }
}

// The digest of size bytes of source from offset, read in pieces; each
// piece is also written to copy when there is one.
std::string DigestOfBytes(TStream& source, int64_t offset, int64_t size, TStream* copy) {
  Sha256 sha;
  std::vector<char> buffer(1 << 16);
  source.SetPosition(offset);
  for (int64_t left = size; left > 0;) {
    const int64_t piece = std::min<int64_t>(left, static_cast<int64_t>(buffer.size()));
    source.ReadBuffer(buffer.data(), piece);
    sha.Update(buffer.data(), static_cast<size_t>(piece));
    if (copy != nullptr) copy->WriteBuffer(buffer.data(), piece);
    left -= piece;
  }
  return DigestHex(sha.Finish());
}

// The line break the INI text already uses, so the section added to it
// looks like the rest.
std::string LineBreakOf(const std::string& text) {
  return text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
}

}  // namespace

std::string DigestKey(size_t package) {
  return "Package" + std::to_string(package);
}

PayloadLayout ReadPayloadLayout(TStream& file, const std::string& fileName) {
  try {
    return ReadLayout(file, fileName);
  } catch (const Exception&) {
    if (CarriesNothingAfterImage(file))
      throw ENoPayload(Gbk("文件") + fileName + Gbk("没有携带信息价文件：它不是制作好的安装程序"));
    throw;
  }
}

std::string ReadPayloadIni(TStream& file, const PayloadLayout& layout) {
  std::string ini(layout.ini.size, '\0');
  file.SetPosition(layout.ini.offset);
  file.ReadBuffer(ini.data(), static_cast<int64_t>(ini.size()));
  return ini;
}

std::vector<DigestCheck> CheckPackageDigests(TStream& file, const PayloadLayout& layout) {
  const IniFile ini = IniFile::FromText(ReadPayloadIni(file, layout));
  bool recorded = false;
  for (const std::string& section : ini.SectionNames())
    if (SameTextAscii(section, kDigestSection)) recorded = true;
  std::vector<DigestCheck> checks;
  for (size_t i = 0; i < layout.packages.size(); ++i) {
    const std::string expected = ini.ReadString(kDigestSection, DigestKey(i + 1), "");
    if (!recorded) {
      checks.push_back(DigestCheck::NotRecorded);
    } else if (expected.empty()) {
      checks.push_back(DigestCheck::Missing);
    } else {
      checks.push_back(SameTextAscii(expected, DigestOfBytes(file, layout.packages[i].offset,
                                                             layout.packages[i].size, nullptr))
                           ? DigestCheck::Matches
                           : DigestCheck::Differs);
    }
  }
  return checks;
}

DigestCheck CheckIniDigest(const std::string& iniText) {
  // The writer puts the digest last, so the last occurrence of its key is
  // the writer's even when the text given to it had one. Whatever follows
  // the key must be the digest and one line break, and everything before it
  // is covered, line breaks included: any flipped byte shows as a digest
  // that differs, except one inside the key itself, which leaves an
  // installer that reads as an older one, and whose text is then whole.
  const std::string key = std::string(kIniDigestKey) + "=";
  const size_t at = iniText.rfind(key);
  if (at == std::string::npos) return DigestCheck::NotRecorded;
  std::string recorded = iniText.substr(at + key.size());
  if (recorded.ends_with("\r\n")) {
    recorded.resize(recorded.size() - 2);
  } else if (recorded.ends_with("\n")) {
    recorded.pop_back();
  }
  return SameTextAscii(recorded, Sha256::HexOf(std::string_view(iniText).substr(0, at)))
             ? DigestCheck::Matches
             : DigestCheck::Differs;
}

void VerifyPayloadDigests(TStream& file, const PayloadLayout& layout, const std::string& fileName) {
  if (CheckIniDigest(ReadPayloadIni(file, layout)) == DigestCheck::Differs)
    Damaged(fileName, Gbk("设置文本的内容与记录的SHA-256校验值不符"));
  const std::vector<DigestCheck> checks = CheckPackageDigests(file, layout);
  for (size_t i = 0; i < checks.size(); ++i) {
    const std::string package = Gbk("第") + std::to_string(i + 1) + Gbk("个信息价文件");
    if (checks[i] == DigestCheck::Missing)
      Damaged(fileName, package + Gbk("没有记录SHA-256校验值"));
    if (checks[i] == DigestCheck::Differs)
      Damaged(fileName, package + Gbk("的内容与记录的SHA-256校验值不符"));
  }
}

void CopyPayloadRecord(TStream& file, const PayloadRecord& record, TStream& target) {
  if (record.size == 0) return;
  file.SetPosition(record.offset);
  target.CopyFrom(file, record.size);
}

PayloadWriter::PayloadWriter(TStream& target) : target_(target) {
  const int64_t imageSize = target_.Seek(0, SeekOrigin::End);
  if (imageSize > std::numeric_limits<uint32_t>::max()) {
    throw Exception(Gbk("安装程序映像超过4GB，无法附加信息价数据"));
  }
  payloadOffset_ = static_cast<uint32_t>(imageSize);
}

void PayloadWriter::WriteWord(uint64_t value, const char* what) {
  if (value > std::numeric_limits<uint32_t>::max()) {
    throw Exception(Gbk(what) + Gbk("超过4GB，无法放入安装程序"));
  }
  WriteLE(target_, static_cast<uint32_t>(value));
}

void PayloadWriter::AddPackage(TStream& package, const std::string& fileName) {
  if (finished_) throw Exception("payload already finished");
  if (fileName.find_first_of("\r\n") != std::string::npos)
    throw Exception(Gbk("信息价文件名“") + fileName + Gbk("”含有换行，无法记入安装程序"));
  const int64_t size = package.Size();
  WriteWord(static_cast<uint64_t>(size), "信息价文件");
  // The digest is of the bytes as stored, taken on their way in.
  digests_.push_back(DigestOfBytes(package, 0, size, &target_));
  fileNames_.push_back(fileName);
}

std::string StoredIniText(const std::string& iniText, const std::vector<std::string>& fileNames,
                          const std::vector<std::string>& digests, int64_t position) {
  for (const std::string& section : IniFile::FromText(iniText).SectionNames()) {
    for (const char* own : {kDigestSection, kFileNameSection})
      if (SameTextAscii(section, own))
        throw Exception(Gbk("设置文本已有[") + own + Gbk("]一节，它由打包步骤自己写入"));
  }
  const std::string lineBreak = LineBreakOf(iniText);
  std::string text = iniText;
  if (!text.empty() && text.back() != '\n') text += lineBreak;
  // The names come first, so that the INI text's digest stays the last key
  // of the digest section.
  if (std::any_of(fileNames.begin(), fileNames.end(),
                  [](const std::string& name) { return !name.empty(); })) {
    text += std::string("[") + kFileNameSection + "]" + lineBreak;
    for (size_t i = 0; i < fileNames.size(); ++i)
      text += DigestKey(i + 1) + "=" + fileNames[i] + lineBreak;
  }
  text += std::string("[") + kDigestSection + "]" + lineBreak;
  for (size_t i = 0; i < digests.size(); ++i)
    text += DigestKey(i + 1) + "=" + digests[i] + lineBreak;
  // A comment line before the digest's line makes the installer's length a
  // multiple of 8: a signing tool then appends its certificate table right
  // after the trailer, without zeros of its own in between.
  const std::string digestLine =
      std::string(kIniDigestKey) + "=" + std::string(64, '0') + lineBreak;
  const int64_t length = position + kWordSize + static_cast<int64_t>(text.size()) +
                         static_cast<int64_t>(digestLine.size()) + kTrailerSize;
  if (const int64_t missing = (8 - length % 8) % 8; missing != 0) {
    const int64_t breakSize = static_cast<int64_t>(lineBreak.size());
    const int64_t spaces = ((missing - 1 - breakSize) % 8 + 8) % 8;
    text += ";" + std::string(static_cast<size_t>(spaces), ' ') + lineBreak;
  }
  text += std::string(kIniDigestKey) + "=" + Sha256::HexOf(text) + lineBreak;
  return text;
}

std::string DigestOfStream(TStream& stream) {
  return DigestOfBytes(stream, 0, stream.Size(), nullptr);
}

std::string PublisherSignatureBlock(const std::string& manifest, const std::string& signature) {
  std::string block = manifest + signature;
  block.append((8 - block.size() % 8) % 8, '\0');
  const auto word = [&block](uint64_t value) {
    if (value > std::numeric_limits<uint32_t>::max())
      throw Exception(Gbk("发布者签名超过4GB，无法放入安装程序"));
    char bytes[4];
    StoreLE<uint32_t>(reinterpret_cast<uint8_t*>(bytes), static_cast<uint32_t>(value));
    block.append(bytes, 4);
  };
  word(manifest.size());
  word(signature.size());
  block.append(kSignatureMagic, sizeof kSignatureMagic);
  return block;
}

std::optional<PublisherSignature> ReadPublisherSignature(TStream& file, const PayloadLayout& layout,
                                                         const std::string& fileName) {
  const int64_t end = layout.payloadOffset;
  constexpr int64_t kFooter = 2 * kWordSize + static_cast<int64_t>(sizeof kSignatureMagic);
  if (end < kFooter) return std::nullopt;
  char magic[sizeof kSignatureMagic];
  file.SetPosition(end - static_cast<int64_t>(sizeof magic));
  if (file.Read(magic, sizeof magic) != static_cast<int64_t>(sizeof magic) ||
      std::memcmp(magic, kSignatureMagic, sizeof magic) != 0)
    return std::nullopt;
  const int64_t manifestSize = WordAt(file, end - kFooter);
  const int64_t signatureSize = WordAt(file, end - kFooter + kWordSize);
  const int64_t padding = (8 - (manifestSize + signatureSize) % 8) % 8;
  const int64_t start = end - kFooter - padding - signatureSize - manifestSize;
  if (start < 0) Damaged(fileName, Gbk("发布者签名的大小超出文件开头"));
  PublisherSignature found;
  found.offset = start;
  found.manifest.resize(static_cast<size_t>(manifestSize));
  found.signature.resize(static_cast<size_t>(signatureSize));
  std::string zeros(static_cast<size_t>(padding), '\1');
  file.SetPosition(start);
  file.ReadBuffer(found.manifest.data(), manifestSize);
  file.ReadBuffer(found.signature.data(), signatureSize);
  file.ReadBuffer(zeros.data(), padding);
  if (zeros.find_first_not_of('\0') != std::string::npos)
    Damaged(fileName, Gbk("发布者签名之后的填充不是零"));
  return found;
}

std::string PayloadWriter::Finish(const std::string& iniText) {
  if (finished_) throw Exception("payload already finished");
  // A stored count of 0 is read as one package record, so an empty payload
  // has no form.
  if (digests_.empty()) throw Exception(Gbk("安装程序至少要带一个信息价文件"));
  const std::string text = StoredIniText(iniText, fileNames_, digests_, target_.Position());
  WriteWord(text.size(), "设置文本");
  target_.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  WriteWord(digests_.size(), "信息价文件个数");
  WriteWord(payloadOffset_, "安装程序映像");
  finished_ = true;
  return text;
}

void PayloadWriter::AddSignatureBlock(const std::string& block) {
  if (finished_ || !digests_.empty()) throw Exception("signature block after packages");
  target_.WriteBuffer(block.data(), static_cast<int64_t>(block.size()));
  const int64_t end = target_.Position();
  if (end > std::numeric_limits<uint32_t>::max())
    throw Exception(Gbk("安装程序映像超过4GB，无法附加信息价数据"));
  payloadOffset_ = static_cast<uint32_t>(end);
}

}  // namespace xxj
