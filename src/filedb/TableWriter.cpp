#include "filedb/TableWriter.h"

#include <utility>

#include "filedb/MemStream.h"
#include "filedb/VelDatabase.h"

namespace xxj {

struct TTableWriter::Compressed {
  std::string name;
  uint32_t rowCount = 0;
  TMemStream blob;
};

TTableWriter::TTableWriter(TFileDB& db) : db_(db) {}

TTableWriter::~TTableWriter() {
  if (pending_.valid()) pending_.wait();
}

void TTableWriter::Add(std::string_view name, std::unique_ptr<TMemStream> form, uint32_t rowCount) {
  // One table is compressed while the next is prepared; waiting here keeps
  // at most two forms in memory.
  Flush();
  pending_ = std::async(std::launch::async, [name = TFileDB::StoredTableName(name),
                                             form = std::move(form), rowCount]() mutable {
    auto compressed = std::make_unique<Compressed>();
    compressed->name = name;
    compressed->rowCount = rowCount;
    TFileDB::BuildTableBlob(name, form->Memory(), form->Size(), compressed->blob);
    form.reset();
    return compressed;
  });
}

void TTableWriter::Flush() {
  if (!pending_.valid()) return;
  const std::unique_ptr<Compressed> compressed = pending_.get();
  db_.WriteTableBlob(compressed->name, compressed->blob.Memory(), compressed->blob.Size(),
                     compressed->rowCount);
}

}  // namespace xxj
