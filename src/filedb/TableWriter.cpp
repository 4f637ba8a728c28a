#include "filedb/TableWriter.h"

#include <utility>

#include "filedb/MemStream.h"
#include "filedb/VelDatabase.h"

namespace xxj {

namespace {

// Below this size a form compresses in less time than handing it to a
// thread can take on a busy machine: a library's many small tables are
// compressed in turn.
constexpr int64_t kInlineFormBytes = 256 * 1024;

}  // namespace

struct TTableWriter::Compressed {
  std::string name;
  uint32_t rowCount = 0;
  TMemStream blob;
};

TTableWriter::TTableWriter(TFileDB& db) : db_(db) {}

TTableWriter::~TTableWriter() {
  if (pending_.valid()) pending_.wait();
}

std::unique_ptr<TTableWriter::Compressed> TTableWriter::Compress(std::string name,
                                                                 std::unique_ptr<TMemStream> form,
                                                                 uint32_t rowCount) {
  auto compressed = std::make_unique<Compressed>();
  compressed->name = std::move(name);
  compressed->rowCount = rowCount;
  TFileDB::BuildTableBlob(compressed->name, form->Memory(), form->Size(), compressed->blob);
  return compressed;
}

void TTableWriter::Add(std::string_view name, std::unique_ptr<TMemStream> form, uint32_t rowCount) {
  // One table is compressed while the next is prepared; waiting here keeps
  // at most two forms in memory.
  Flush();
  if (form->Size() < kInlineFormBytes) {
    Store(*Compress(TFileDB::StoredTableName(name), std::move(form), rowCount));
    return;
  }
  pending_ = std::async(std::launch::async, [name = TFileDB::StoredTableName(name),
                                             form = std::move(form), rowCount]() mutable {
    return Compress(std::move(name), std::move(form), rowCount);
  });
}

void TTableWriter::Flush() {
  if (!pending_.valid()) return;
  Store(*pending_.get());
}

void TTableWriter::Store(Compressed& compressed) {
  db_.WriteTableBlob(compressed.name, compressed.blob.Memory(), compressed.blob.Size(),
                     compressed.rowCount);
}

}  // namespace xxj
