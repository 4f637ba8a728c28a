#include "filedb/TableWriter.h"

#include <utility>

#include "filedb/MemStream.h"
#include "filedb/VelDatabase.h"
#include "support/base/Errors.h"

namespace xxj {

namespace {

// Below this size a form compresses in less time than handing it to a
// thread can take on a busy machine: a library's many small tables are
// compressed in turn, when they are stored.
constexpr int64_t kInlineFormBytes = 256 * 1024;

}  // namespace

struct TTableWriter::Compressed {
  std::string name;
  uint32_t rowCount = 0;
  std::unique_ptr<TMemStream> blob = std::make_unique<TMemStream>();
};

TTableWriter::TTableWriter(TFileDB& db) : db_(db) {}

// A compression still running on its thread is waited for by its future.
TTableWriter::~TTableWriter() = default;

std::unique_ptr<TTableWriter::Compressed> TTableWriter::Compress(std::string name,
                                                                 std::unique_ptr<TMemStream> form,
                                                                 uint32_t rowCount) {
  auto compressed = std::make_unique<Compressed>();
  compressed->name = std::move(name);
  compressed->rowCount = rowCount;
  TFileDB::BuildTableBlob(compressed->name, form->Memory(), form->Size(), *compressed->blob);
  return compressed;
}

std::future<std::unique_ptr<TTableWriter::Compressed>> TTableWriter::Start(
    std::string name, std::unique_ptr<TMemStream> form, uint32_t rowCount) {
  const auto when = form->Size() < kInlineFormBytes ? std::launch::deferred : std::launch::async;
  return std::async(when, [name = std::move(name), form = std::move(form), rowCount]() mutable {
    return Compress(std::move(name), std::move(form), rowCount);
  });
}

void TTableWriter::Add(std::string_view name, std::unique_ptr<TMemStream> form, uint32_t rowCount) {
  // One table is compressed while the next is prepared; waiting here keeps
  // at most two forms in memory besides a prepared one.
  Flush();
  pending_ = Start(TFileDB::StoredTableName(name), std::move(form), rowCount);
}

void TTableWriter::AddStored(std::string_view name, std::unique_ptr<TMemStream> blob,
                             uint32_t rowCount) {
  Flush();
  auto stored = std::make_unique<Compressed>();
  stored->name = TFileDB::StoredTableName(name);
  stored->rowCount = rowCount;
  stored->blob = std::move(blob);
  std::promise<std::unique_ptr<Compressed>> ready;
  ready.set_value(std::move(stored));
  pending_ = ready.get_future();
}

void TTableWriter::Prepare(std::string_view name, std::unique_ptr<TMemStream> form,
                           uint32_t rowCount) {
  if (prepared_.valid()) throw Exception("A table is already being prepared: " + preparedName_);
  preparedName_ = TFileDB::StoredTableName(name);
  prepared_ = Start(preparedName_, std::move(form), rowCount);
}

void TTableWriter::AddPrepared(std::string_view name) {
  if (!prepared_.valid() || preparedName_ != TFileDB::StoredTableName(name))
    throw Exception("The table " + std::string(name) + " was not prepared");
  Flush();
  pending_ = std::move(prepared_);
}

void TTableWriter::Flush() {
  if (!pending_.valid()) return;
  Store(*pending_.get());
}

void TTableWriter::Store(Compressed& compressed) {
  db_.WriteTableBlob(compressed.name, compressed.blob->Memory(), compressed.blob->Size(),
                     compressed.rowCount);
}

}  // namespace xxj
