#pragma once
// Stores a run of tables into a file database in the order they are added,
// compressing each one on a thread of its own while the caller prepares the
// next: saving a library then costs little more than its slowest half.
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
  // Stores every table added so far; call it before changing the database
  // any other way, and at the end.
  void Flush();

 private:
  struct Compressed;

  static std::unique_ptr<Compressed> Compress(std::string name, std::unique_ptr<TMemStream> form,
                                              uint32_t rowCount);
  void Store(Compressed& compressed);

  TFileDB& db_;
  std::future<std::unique_ptr<Compressed>> pending_;
};

}  // namespace xxj
