#pragma once
// The zlib streams inside table blobs: compressed at level 1, the fastest, as
// every table of a file database is. Both calls work on whole buffers and
// may run on several threads at once; threads may come and go.

#include <cstdint>

namespace xxj {

class TMemStream;

// Appends the level-1 zlib stream of the size bytes at data to out.
void CompressTableForm(const uint8_t* data, int64_t size, TMemStream& out);

// Inflates a table's zlib stream into out, which then holds exactly size
// bytes; false (out empty) for damaged data. A stream longer than size, or
// one whose trailer is cut off after the content, still gives its first size
// bytes, as the host application reads such a table. exact, when given, tells
// whether the data was one whole stream of exactly size bytes, checksum
// included, and nothing after it: anything else is damage an import must not
// write over.
bool InflateTableForm(const uint8_t* data, int64_t dataSize, int64_t size, TMemStream& out,
                      bool* exact = nullptr);

}  // namespace xxj
