// GBK, UTF-8 and UTF-16 through glibc's iconv (code page 936 as "CP936").
#include "support/base/TextEncoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "support/base/Errors.h"
#include "support/base/TextUnits.h"

namespace xxj {
namespace {

// How many source bytes one refused character takes, so it becomes a single
// replacement mark: a well-formed UTF-8 sequence or UTF-16 surrogate pair the
// target cannot hold is skipped whole; a malformed byte or unit alone.
using UnitLength = size_t (*)(const char* in, size_t inLeft);

iconv_t OpenConverter(const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  // Without the converter every text would silently come out empty.
  if (cd == reinterpret_cast<iconv_t>(-1))
    throw Exception(std::string("Text conversion from ") + from + " to " + to +
                    " is not available on this system");
  return cd;
}

// Set once the thread's converters are closed: texts converted later, such as
// the trace lines written while the program ends, open their own.
thread_local bool convertersClosed = false;

// Opening a converter costs far more than converting one short cell, and a
// package converts every name it holds: each thread keeps one per direction.
class ConverterLease {
 public:
  ConverterLease(const char* to, const char* from) {
    if (convertersClosed) {
      cd_ = OpenConverter(to, from);
      owned_ = true;
      return;
    }
    thread_local Cache cache;
    cd_ = cache.Get(to, from);
  }
  ~ConverterLease() {
    if (owned_) iconv_close(cd_);
  }
  ConverterLease(const ConverterLease&) = delete;
  ConverterLease& operator=(const ConverterLease&) = delete;

  iconv_t Get() const { return cd_; }

 private:
  struct Cache {
    struct Entry {
      std::string to, from;
      iconv_t cd;
    };
    std::vector<Entry> entries;

    iconv_t Get(const char* to, const char* from) {
      for (const Entry& entry : entries) {
        if (entry.to == to && entry.from == from) return entry.cd;
      }
      entries.push_back({to, from, OpenConverter(to, from)});
      return entries.back().cd;
    }
    ~Cache() {
      for (const Entry& entry : entries) iconv_close(entry.cd);
      convertersClosed = true;
    }
  };

  iconv_t cd_ = nullptr;
  bool owned_ = false;
};

// Converts with iconv, replacing what the source cannot decode or the target
// cannot hold, so a damaged text still shows instead of vanishing.
std::string Convert(const char* to, const char* from, const char* input, size_t inputSize,
                    std::string_view replacement, UnitLength unitLength) {
  const ConverterLease lease(to, from);
  iconv_t cd = lease.Get();
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state for every text
  std::string out;
  out.reserve(inputSize * 2);
  char buffer[4096];
  char* in = const_cast<char*>(input);
  size_t inLeft = inputSize;
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, outPtr - buffer);
    if (rc != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL: skip one unit of the source and mark the spot.
    out.append(replacement);
    const size_t skip = std::min(unitLength(in, inLeft), inLeft);
    in += skip;
    inLeft -= skip;
  }
  char* outPtr = buffer;
  size_t outLeft = sizeof buffer;
  iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
  out.append(buffer, outPtr - buffer);
  return out;
}

size_t OneByte(const char*, size_t) {
  return 1;
}

constexpr const char* kGbk = "CP936";
constexpr std::string_view kUtf8Replacement = "\xEF\xBF\xBD";
constexpr std::string_view kUtf16Replacement{"\xFD\xFF", 2};

std::u16string FromBytes(const std::string& bytes) {
  std::u16string result(bytes.size() / 2, u'\0');
  std::memcpy(result.data(), bytes.data(), result.size() * 2);
  return result;
}

}  // namespace

std::string GbkFromUtf8(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  return Convert(kGbk, "UTF-8", utf8.data(), utf8.size(), "?", Utf8SequenceLength);
}

std::string Utf8FromGbk(std::string_view gbk) {
  if (IsAscii(gbk)) return std::string(gbk);
  return Convert("UTF-8", kGbk, gbk.data(), gbk.size(), kUtf8Replacement, OneByte);
}

std::u16string Utf16FromGbk(std::string_view gbk) {
  return FromBytes(Convert("UTF-16LE", kGbk, gbk.data(), gbk.size(), kUtf16Replacement, OneByte));
}

std::string GbkFromUtf16(std::u16string_view utf16) {
  return Convert(kGbk, "UTF-16LE", reinterpret_cast<const char*>(utf16.data()), utf16.size() * 2,
                 "?", Utf16UnitLength);
}

std::u16string Utf16FromUtf8(std::string_view utf8) {
  return FromBytes(Convert("UTF-16LE", "UTF-8", utf8.data(), utf8.size(), kUtf16Replacement,
                           Utf8SequenceLength));
}

std::string Utf8FromUtf16(std::u16string_view utf16) {
  return Convert("UTF-8", "UTF-16LE", reinterpret_cast<const char*>(utf16.data()), utf16.size() * 2,
                 kUtf8Replacement, Utf16UnitLength);
}

}  // namespace xxj
