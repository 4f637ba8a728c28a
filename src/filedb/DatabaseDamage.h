#pragma once
// What makes a file database unsafe to write over. Reading stays tolerant (a
// damaged table reads as absent, as the host application reads it), but a
// library that did not read whole must never be saved: its missing rows would
// be saved as missing. These checks tell such a file apart, and say where it
// is damaged.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace xxj {

class TFileDB;
class TMemStream;

struct DatabaseDamage {
  enum class Kind {
    Truncated,  // the file ends before the tables its directory lists
    TableList,  // the directory: slots outside the file, overlapping, or bytes no table holds
    TableName,  // a table's name is not a table name, or names two tables
    Blob,       // a table's blob: its head, or its compressed data
    Form,       // a table's stream form: its head or its column list
    Rows,       // a table's row records
  };
  Kind kind;
  std::string table;   // the table's name as listed; empty for the file as a whole
  std::string detail;  // GBK; what exactly is wrong
};

// The damage in words, GBK, e.g. "表TXXJ的数据损坏（压缩数据无法解开）".
std::string DamageText(const DatabaseDamage& damage);

// Damage of the directory and the table names, found from the header and the
// file's size alone.
std::optional<DatabaseDamage> FindDirectoryDamage(const TFileDB& db);

// Whether a stream form holds exactly the rows its head announces, each read
// whole, and ends where its head says; a quick reader may vouch for a form
// first, so a form it knows is not read twice.
using FormVouch = std::function<bool(std::string_view tableName, const uint8_t* form, int64_t size)>;

// Damage of table index: its blob, its compressed data, its stream form and
// its rows. form, when given, receives the table's inflated stream form.
std::optional<DatabaseDamage> FindTableDamage(TFileDB& db, int index, const FormVouch& vouch = {},
                                              TMemStream* form = nullptr);

// The first damage of the whole file: directory, names, then each table in
// directory order.
std::optional<DatabaseDamage> FindDatabaseDamage(TFileDB& db, const FormVouch& vouch = {});

}  // namespace xxj
