#include "filedb/TableCompression.h"

#include <libdeflate.h>
#include <zlib.h>

#include <memory>
#include <new>

#include "filedb/MemStream.h"
#include "support/base/Errors.h"

namespace xxj {

namespace {

struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
struct DecompressorDeleter {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// One per thread, made on first use: allocating a compressor costs more than
// compressing a small table.
libdeflate_compressor& LevelOneCompressor() {
  thread_local std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
      libdeflate_alloc_compressor(1));
  if (!compressor) throw std::bad_alloc();
  return *compressor;
}

libdeflate_decompressor& Decompressor() {
  thread_local std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor(
      libdeflate_alloc_decompressor());
  if (!decompressor) throw std::bad_alloc();
  return *decompressor;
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
  libdeflate_compressor& compressor = LevelOneCompressor();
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

bool InflateTableForm(const uint8_t* data, int64_t dataSize, int64_t size, TMemStream& out) {
  out.Clear();
  out.ReserveExactly(size);
  uint8_t* target = out.Extend(size);
  // A whole stream of exactly the content size, checksum included, is the
  // common case and inflates in one call; anything else takes the tolerant
  // reading.
  size_t consumed = 0;
  const libdeflate_result result =
      libdeflate_zlib_decompress_ex(&Decompressor(), data, static_cast<size_t>(dataSize), target,
                                    static_cast<size_t>(size), &consumed, nullptr);
  if (result == LIBDEFLATE_SUCCESS || InflateTolerantly(data, dataSize, size, out)) return true;
  out.Clear();
  return false;
}

}  // namespace xxj
