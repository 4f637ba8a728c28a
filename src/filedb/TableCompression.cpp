#include "filedb/TableCompression.h"

#include <libdeflate.h>
#include <zlib.h>

#include <mutex>
#include <new>
#include <vector>

#include "filedb/MemStream.h"
#include "support/base/Errors.h"

namespace xxj {

namespace {

// Making a codec costs more than compressing a small table, so codecs are
// kept for reuse: each call borrows one from a pool the threads share. Not
// thread_local: where threads come from winpthreads, a thread_local codec
// is freed after the ending thread's storage is gone, which frees a
// dangling pointer at the end of every thread that saved a library.
template <typename Codec>
class CodecPool {
 public:
  using Make = Codec* (*)();
  using Free = void (*)(Codec*);

  class Lease {
   public:
    Lease(CodecPool& pool, Codec* codec) : pool_(pool), codec_(codec) {}
    ~Lease() { pool_.Return(codec_); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Codec& operator*() const { return *codec_; }

   private:
    CodecPool& pool_;
    Codec* codec_;
  };

  CodecPool(Make make, Free free) : make_(make), free_(free) {}
  ~CodecPool() {
    for (Codec* codec : idle_) free_(codec);
  }

  Lease Borrow() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!idle_.empty()) {
        Codec* codec = idle_.back();
        idle_.pop_back();
        return Lease(*this, codec);
      }
    }
    Codec* codec = make_();
    if (codec == nullptr) throw std::bad_alloc();
    return Lease(*this, codec);
  }

 private:
  void Return(Codec* codec) {
    const std::lock_guard<std::mutex> lock(mutex_);
    idle_.push_back(codec);
  }

  const Make make_;
  const Free free_;
  std::mutex mutex_;
  std::vector<Codec*> idle_;
};

CodecPool<libdeflate_compressor>::Lease LevelOneCompressor() {
  static CodecPool<libdeflate_compressor> pool([] { return libdeflate_alloc_compressor(1); },
                                               &libdeflate_free_compressor);
  return pool.Borrow();
}

CodecPool<libdeflate_decompressor>::Lease Decompressor() {
  static CodecPool<libdeflate_decompressor> pool(&libdeflate_alloc_decompressor,
                                                 &libdeflate_free_decompressor);
  return pool.Borrow();
}

// The tolerant reading, through zlib's streaming inflate: content bytes are
// taken as they come, and the stream is run on to its end only to check what
// is there.
bool InflateTolerantly(const uint8_t* data, int64_t dataSize, int64_t size, TMemStream& out) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return false;
  zs.next_in = const_cast<Bytef*>(data);
  zs.avail_in = static_cast<uInt>(dataSize);
  zs.next_out = out.Memory();
  zs.avail_out = static_cast<uInt>(size);
  int rc = Z_OK;
  while (zs.avail_out > 0 && rc == Z_OK) rc = inflate(&zs, Z_NO_FLUSH);
  bool ok = zs.avail_out == 0 && (rc == Z_OK || rc == Z_STREAM_END);
  // Run on to the end of the stream so its checksum is verified; bytes the
  // stream holds beyond the content size are ignored.
  uint8_t spill[256];
  while (ok && rc == Z_OK) {
    zs.next_out = spill;
    zs.avail_out = sizeof spill;
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc == Z_BUF_ERROR) break;  // input ends before the trailer: the content is whole
    ok = rc == Z_OK || rc == Z_STREAM_END;
  }
  inflateEnd(&zs);
  return ok;
}

}  // namespace

void CompressTableForm(const uint8_t* data, int64_t size, TMemStream& out) {
  const auto lease = LevelOneCompressor();
  libdeflate_compressor& compressor = *lease;
  const int64_t start = out.Size();
  const size_t bound = libdeflate_zlib_compress_bound(&compressor, static_cast<size_t>(size));
  out.ReserveExactly(start + static_cast<int64_t>(bound));
  uint8_t* target = out.Extend(static_cast<int64_t>(bound));
  const size_t produced =
      libdeflate_zlib_compress(&compressor, data, static_cast<size_t>(size), target, bound);
  if (produced == 0) {
    out.SetSize(start);
    throw Exception("Compression error");
  }
  out.SetSize(start + static_cast<int64_t>(produced));
}

bool InflateTableForm(const uint8_t* data, int64_t dataSize, int64_t size, TMemStream& out,
                      bool* exact) {
  if (exact) *exact = false;
  out.Clear();
  out.ReserveExactly(size);
  uint8_t* target = out.Extend(size);
  // A whole stream of exactly the content size, checksum included, is the
  // common case and inflates in one call; anything else takes the tolerant
  // reading.
  size_t consumed = 0;
  const auto decompressor = Decompressor();
  const libdeflate_result result =
      libdeflate_zlib_decompress_ex(&*decompressor, data, static_cast<size_t>(dataSize), target,
                                    static_cast<size_t>(size), &consumed, nullptr);
  if (result == LIBDEFLATE_SUCCESS) {
    if (exact) *exact = consumed == static_cast<size_t>(dataSize);
    return true;
  }
  if (InflateTolerantly(data, dataSize, size, out)) return true;
  out.Clear();
  return false;
}

}  // namespace xxj
