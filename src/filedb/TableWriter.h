#pragma once
// Stores a run of tables into a file database in the order they are added,
// compressing each one on a thread of its own while the caller prepares the
// next, and one large table ahead of its turn: saving a library then costs
// little more than its slowest half.
// The file gets the same bytes as storing the tables one by one.

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <string_view>

namespace xxj {

class TFileDB;
class TMemStream;

class TTableWriter {
 public:
  explicit TTableWriter(TFileDB& db);
  // Waits for a compression still running; its table is not stored.
  ~TTableWriter();
  TTableWriter(const TTableWriter&) = delete;
  TTableWriter& operator=(const TTableWriter&) = delete;

  // Stores form, a table's stream form of rowCount rows, as table name after
  // every table added before it. Raises what storing it or an earlier table
  // raised.
  void Add(std::string_view name, std::unique_ptr<TMemStream> form, uint32_t rowCount);
  // Stores blob, a table's blob exactly as it was stored before
  // (TFileDB::ReadTableBlob) and carrying the name, unchanged as table name
  // of rowCount rows after every table added before it: a table nobody
  // changed is not compressed again.
  void AddStored(std::string_view name, std::unique_ptr<TMemStream> blob, uint32_t rowCount);
  // Starts compressing form, table name's stream form of rowCount rows, to
  // be stored when AddPrepared names it: a large table then compresses while
  // the tables stored before it are prepared. One table at a time.
  void Prepare(std::string_view name, std::unique_ptr<TMemStream> form, uint32_t rowCount);
  // Stores the table Prepare started as name after every table added before
  // it. Raises what compressing it raised.
  void AddPrepared(std::string_view name);
  // Stores every table added so far; call it before changing the database
  // any other way, and at the end.
  void Flush();

 private:
  struct Compressed;

  static std::unique_ptr<Compressed> Compress(std::string name, std::unique_ptr<TMemStream> form,
                                              uint32_t rowCount);
  // Compresses on a thread of its own, or when the result is asked for.
  static std::future<std::unique_ptr<Compressed>> Start(std::string name,
                                                        std::unique_ptr<TMemStream> form,
                                                        uint32_t rowCount);
  void Store(Compressed& compressed);

  TFileDB& db_;
  std::future<std::unique_ptr<Compressed>> pending_;
  std::future<std::unique_ptr<Compressed>> prepared_;
  std::string preparedName_;
};

}  // namespace xxj
