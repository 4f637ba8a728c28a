/*
 * Tests TMatrix, its typed columns, and the byte stream form that SaveToStream writes and
 * LoadFromStream reads back. Expected stream bytes are built by hand with ByteBuilder, so the
 * writer is checked against literal values rather than against itself. Loads go through either the
 * memory stream directly or the same stream behind ForwardingStream, which drives both reader
 * paths. Column getters and setters act on the cell of the matrix's current row, which Append,
 * First and Next move, so every test puts a row in place before it touches values. The last tests
 * damage saved forms byte by byte: the loader must raise one of its known errors or give a table,
 * and IsWrittenForm may accept only forms that load and save back unchanged.
 */
#include "filedb/MatrixData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>

#include "filedb/MemStream.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "support/base/Variant.h"
#include "testutil/ErrorText.h"

namespace xxj {
namespace {

using Bytes = std::vector<uint8_t>;

// Copies the stream's whole content, from Memory() up to Size(), whatever the current position is.
Bytes BytesOf(TMemStream& stream) {
  return Bytes(stream.Memory(), stream.Memory() + stream.Size());
}

// Saves into a fresh memory stream; saving also moves the matrix cursor to its end, which later
// tests rely on and check.
Bytes SaveBytes(TMatrix& matrix) {
  TMemStream stream;
  matrix.SaveToStream(stream);
  return BytesOf(stream);
}

// A stream that is not a memory stream, so the reader takes its general path.
class ForwardingStream : public TStream {
 public:
  // Holds only a reference, so the inner stream must outlive the wrapper; LoadBytes keeps both on
  // its own stack for the whole load.
  explicit ForwardingStream(TStream& inner) : inner_(inner) {}
  int64_t Read(void* buffer, int64_t count) override { return inner_.Read(buffer, count); }
  int64_t Write(const void* buffer, int64_t count) override { return inner_.Write(buffer, count); }
  int64_t Seek(int64_t offset, SeekOrigin origin) override { return inner_.Seek(offset, origin); }
  void SetSize(int64_t size) override { inner_.SetSize(size); }

 private:
  TStream& inner_;
};

// Chooses which reader path LoadBytes drives: the memory stream itself, or the same bytes behind
// ForwardingStream.
enum class Path { Memory, General };

void LoadBytes(TMatrix& matrix, const Bytes& bytes, Path path = Path::Memory) {
  TMemStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  // Rewinding is required: after WriteBuffer the position sits at the end, and the loader would
  // find no bytes to read.
  stream.SetPosition(0);
  ForwardingStream general(stream);
  // The cast gives both branches of the conditional the common type TStream&.
  matrix.LoadFromStream(path == Path::Memory ? static_cast<TStream&>(stream) : general);
}

// Hand-assembled stream forms: literal values, independent of the writer.
struct ByteBuilder {
  Bytes bytes;
  ByteBuilder& U8(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  // Writes little-endian, lowest byte first: 100 becomes 64 00 00 00.
  ByteBuilder& U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  ByteBuilder& Raw(std::initializer_list<uint8_t> values) {
    bytes.insert(bytes.end(), values);
    return *this;
  }
  ByteBuilder& Zeros(size_t n) {
    bytes.insert(bytes.end(), n, 0);
    return *this;
  }
  // A fixed ten-byte prefix copied literally into every hand-built form, so the four bytes after
  // it start at offset 10, the offset that PatchU32 rewrites in later tests.
  ByteBuilder& Head() { return Raw({0x01, 0x4D, 0x02, 0x41, 0x74, 0x00, 0x52, 0x69, 0x01, 0x00}); }
  // Each column entry is 33 bytes wide: the entry byte, the type id, the name length, then the
  // scrambled name padded with zeros to 30 bytes, the same 30 that limits column names.
  ByteBuilder& Column(uint8_t type, std::initializer_list<uint8_t> scrambledName) {
    U8(0x70).U8(type).U8(static_cast<uint8_t>(scrambledName.size())).Raw(scrambledName);
    return Zeros(30 - scrambledName.size());
  }
  // Overwrites four bytes that must already exist, little-endian; it fills in sizes and offsets
  // that are known only after the rest of the form is built.
  void PatchU32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
};

using testing::ErrorOf;

TEST(ScrambleText, XorsWithTheEightByteKeyAndRestores) {
  // Each character is XORed with the key byte at its position, so the first three key bytes appear
  // here literally.
  EXPECT_EQ(ScrambleText("ABC"), std::string({'A' ^ '%', 'B' ^ 'K', 'C' ^ 'q'}));
  const std::string text = Gbk("材料价格信息ABC");  // longer than the key: it wraps around
  const std::string scrambled = ScrambleText(text);
  // Index 8 uses the first key byte again, which shows that the key wraps after eight bytes.
  EXPECT_EQ(scrambled[8], static_cast<char>(text[8] ^ '%'));
  // XOR is its own inverse, so scrambling the scrambled text restores the original.
  EXPECT_EQ(ScrambleText(scrambled), text);
}

TEST(TMatrix, StreamFormBytesOfATwoColumnRow) {
  TMatrix matrix;
  matrix.AddColumn<TMIntColumn>("ID");
  matrix.AddColumn<TMStringColumn>("mc");
  matrix.Append();
  matrix.Columns(0).SetAsInteger(7);
  matrix.Columns(1).SetValue(Variant("AB"));

  ByteBuilder expected;
  // 100 is the size of the whole form: 10 head + 4 size + 1 list byte + 2 × 33 column entries + 4
  // row count + 1 row byte + 4 row end + 4 integer + 4 text length + 2 text bytes.
  expected.Head().U32(100).U8(0x71);
  expected.Column(1, {'I' ^ '%', 'D' ^ 'K'});
  // The name was given as "mc" and is written upper-cased.
  expected.Column(4, {'M' ^ '%', 'C' ^ 'K'});
  // The row's first number, 100, is the offset where the row ends, here also the end of the
  // stream; text is stored as its length followed by its scrambled bytes.
  expected.U32(1).U8(0x72).U32(100).U32(7).U32(2).Raw({'A' ^ '%', 'B' ^ 'K'});
  EXPECT_EQ(SaveBytes(matrix), expected.bytes);
  EXPECT_TRUE(matrix.Eof());  // left at its end
}

TEST(TMatrix, EmptyTableWritesRowCountZeroAndReadsBackAtEof) {
  TMatrix matrix;
  matrix.AddColumn<TMFloatColumn>("XXDJ");
  ByteBuilder expected;
  // The size 52 is 10 + 4 + 1 + 33 + 4: with no rows, the form ends at the row count of 0.
  expected.Head().U32(52).U8(0x71).Column(2, {'X' ^ '%', 'X' ^ 'K', 'D' ^ 'q', 'J' ^ '7'}).U32(0);
  const Bytes bytes = SaveBytes(matrix);
  EXPECT_EQ(bytes, expected.bytes);

  TMatrix loaded;
  LoadBytes(loaded, bytes);
  EXPECT_EQ(loaded.ColumnCount(), 1);
  EXPECT_EQ(loaded.RowCount(), 0);
  EXPECT_TRUE(loaded.Eof());
  EXPECT_TRUE(loaded.Bof());
}

TEST(TMatrix, EveryColumnTypeRoundTripsAndSavesTheSameBytesTwice) {
  TMatrix matrix;
  matrix.AddColumn<TMIntColumn>("N");
  matrix.AddColumn<TMFloatColumn>("X");
  matrix.AddColumn<TMBoolColumn>("B");
  matrix.AddColumn<TMStringColumn>("S");
  matrix.AddColumn<TMBlobColumn>("BLOB");
  matrix.AddColumn<TMDateTimeColumn>("D");
  // The lone trailing lead byte shows that text is kept as raw bytes and not decoded.
  const std::string gbk = Gbk("钢筋 Φ12") + std::string("\x81", 1);  // a cut GBK sequence survives
  const Variant::ByteArray blob = {0, 1, 2, 255};
  const struct Row {
    int32_t n;
    double x;
    bool b;
    std::string s;
    Variant::ByteArray blob;
    double d;
  } rows[] = {{-5, 0.1 + 0.2, true, gbk, blob, 45292.75}, {INT32_MAX, -1e300, false, "", {}, 0}};
  for (const Row& r : rows) {
    matrix.Append();
    matrix.Columns(0).SetValue(Variant(r.n));
    matrix.Columns(1).SetValue(Variant(r.x));
    matrix.Columns(2).SetValue(Variant(r.b));
    matrix.Columns(3).SetValue(Variant(r.s));
    matrix.Columns(4).SetValue(Variant(r.blob));
    matrix.Columns(5).SetAsDateTime(r.d);
  }
  const Bytes first = SaveBytes(matrix);
  EXPECT_TRUE(matrix.Eof());  // saving leaves the last row's values in the columns
  EXPECT_EQ(matrix.Columns(0).GetAsInteger(), INT32_MAX);

  // Both reader paths must give the same table from the same bytes.
  for (const Path path : {Path::Memory, Path::General}) {
    TMatrix loaded;
    LoadBytes(loaded, first, path);
    ASSERT_EQ(loaded.RowCount(), 2);
    ASSERT_EQ(loaded.ColumnCount(), 6);
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(loaded.Columns(i).GetTypeID(), matrix.Columns(i).GetTypeID());
    EXPECT_EQ(loaded.Columns(4).Name(), "BLOB");
    EXPECT_FALSE(loaded.Eof());
    for (const Row& r : rows) {
      ASSERT_FALSE(loaded.Eof());
      EXPECT_EQ(loaded.Columns(0).GetAsInteger(), r.n);
      EXPECT_EQ(loaded.Columns(1).GetAsFloat(), r.x);  // bit-exact, not via 15-digit text
      EXPECT_EQ(loaded.Columns(2).GetAsBoolean(), r.b);
      EXPECT_EQ(loaded.Columns(3).GetAsString(), r.s);
      EXPECT_EQ(loaded.Columns(4).GetValue().AsBytes(), r.blob);
      EXPECT_EQ(loaded.Columns(5).GetAsDateTime(), r.d);
      loaded.Next();
    }
    EXPECT_TRUE(loaded.Eof());
    // Loading and then saving gives identical bytes, so no value was rounded or reordered on the
    // way.
    EXPECT_EQ(SaveBytes(loaded), first);
  }
  EXPECT_EQ(SaveBytes(matrix), first);
}

TEST(TMColumn, NamesAreTrimmedUpperCasedAndUnique) {
  TMatrix matrix;
  // The name is trimmed and upper-cased when the column is added.
  TMColumn& column = matrix.AddColumn<TMStringColumn>("  zmbh ");
  EXPECT_EQ(column.Name(), "ZMBH");
  // Lookup ignores case; an unknown name gives null instead of raising.
  EXPECT_EQ(matrix.FindColumn("Zmbh"), &column);
  EXPECT_EQ(matrix.FindColumn("MC"), nullptr);
  EXPECT_EQ(ErrorOf([&] { matrix.AddColumn<TMIntColumn>("zmbh"); }),
            "A column named ZMBH already existed!");
  // The refused duplicate was not added.
  EXPECT_EQ(matrix.ColumnCount(), 1);
  EXPECT_EQ(ErrorOf([&] { matrix.ColumnSet().AddColumn(nullptr); }), "Can't add null column!");
  EXPECT_EQ(ErrorOf([&] { matrix.AddColumn<TMIntColumn>(std::string(31, 'A')); }),
            "The column name is limited to 30 chars!");
  // 30 characters is the largest length accepted.
  EXPECT_EQ(matrix.AddColumn<TMIntColumn>(std::string(30, 'a')).Name(), std::string(30, 'A'));
  EXPECT_EQ(ErrorOf([&] { matrix.AddColumn<TMIntColumn>(" \t "); }),
            "The column name cann't be empty!");
  // Index 2 lies past the two existing columns, and negative indexes are refused the same way.
  EXPECT_THROW(matrix.Columns(2), EMapOutOfBounds);
  EXPECT_THROW(matrix.Columns(-1), EMapOutOfBounds);
}

TEST(TMColumn, ConversionsOfTheConcreteColumns) {
  TMatrix matrix;
  TMColumn& n = matrix.AddColumn<TMIntColumn>("N");
  TMColumn& x = matrix.AddColumn<TMFloatColumn>("X");
  TMColumn& b = matrix.AddColumn<TMBoolColumn>("B");
  TMColumn& s = matrix.AddColumn<TMStringColumn>("S");
  matrix.Append();

  const struct {
    Variant value;
    int32_t expected;
  } intCases[] = {{Variant("12"), 12},  {Variant("12.5"), 0},      {Variant("abc"), 0},
                  {Variant::Null(), 0}, {Variant(12.0), 12},       {Variant(12.5), 0},
                  {Variant(true), 0},   {Variant(int32_t(-3)), -3}};
  for (const auto& c : intCases) {
    n.SetValue(c.value);
    EXPECT_EQ(n.GetAsInteger(), c.expected) << c.value.AsText();
  }
  n.SetAsString("41");  // goes through SetValue: the cell holds it too
  // First reloads the column from row 0's cell, so reading 41 here proves the value was stored in
  // the cell.
  matrix.First();
  EXPECT_EQ(n.GetAsInteger(), 41);
  n.SetAsFloat(-2.9);
  // The conversion truncates toward zero: -2.9 becomes -2.
  EXPECT_EQ(n.GetAsString(), "-2");
  n.SetAsFloat(1e12);  // out of range saturates instead of wrapping
  EXPECT_EQ(n.GetAsInteger(), INT32_MAX);

  x.SetValue(Variant(2.75));
  EXPECT_EQ(x.GetAsInteger(), 2);
  EXPECT_EQ(x.GetAsString(), "2.75");
  EXPECT_TRUE(x.GetAsBoolean());
  // An unsupported call raises an error whose message is the method's own name.
  EXPECT_EQ(ErrorOf([&] { x.GetAsDate(); }), "GetAsDate");
  const struct {
    Variant value;
    double expected;
  } floatCases[] = {
      {Variant("1.5"), 1.5}, {Variant("1,5"), 0}, {Variant::Null(), 0}, {Variant(int32_t(7)), 7}};
  for (const auto& c : floatCases) {
    x.SetValue(c.value);
    EXPECT_EQ(x.GetAsFloat(), c.expected) << c.value.AsText();
  }

  const struct {
    Variant value;
    bool expected;
  } boolCases[] = {{Variant("true"), true}, {Variant("TRUE"), true},  {Variant("yes"), false},
                   {Variant(true), true},   {Variant::Null(), false}, {Variant(int32_t(1)), false}};
  for (const auto& c : boolCases) {
    b.SetValue(c.value);
    EXPECT_EQ(b.GetAsBoolean(), c.expected) << c.value.AsText();
  }
  // Any nonzero float counts as true, even -0.5, and reads back as the text "TRUE".
  b.SetAsFloat(-0.5);
  EXPECT_EQ(b.GetAsString(), "TRUE");

  s.SetValue(Variant(0.1));
  EXPECT_EQ(s.GetAsString(), "0.1");
  s.SetValue(Variant::Null());
  EXPECT_EQ(s.GetAsString(), "");
  // A leading space is accepted when the text is read as an integer.
  s.SetAsString(" 42");
  EXPECT_EQ(s.GetAsInteger(), 42);
  s.SetAsString("tRuE");
  EXPECT_TRUE(s.GetAsBoolean());
  // The same "tRuE" text that reads as true reads as the float 0.
  EXPECT_EQ(s.GetAsFloat(), 0);
}

TEST(TMColumn, DateTimeColumnKeepsTheTimeFraction) {
  TMatrix matrix;
  TMColumn& d = matrix.AddColumn<TMDateTimeColumn>("RQ");
  matrix.Append();
  // SetAsDate stores the fraction unchanged, and GetAsDate drops it: 45292.75 reads back as 45292.
  d.SetAsDate(45292.75);
  EXPECT_EQ(d.GetAsDateTime(), 45292.75);
  EXPECT_EQ(d.GetAsDate(), 45292);
  EXPECT_EQ(d.GetTypeID(), 6);
}

TEST(TMColumn, UnsupportedOperationsRaiseTheirOwnName) {
  TMatrix matrix;
  TMColumn& blob = matrix.AddColumn<TMBlobColumn>("DATA");
  TMColumn& x = matrix.AddColumn<TMFloatColumn>("X");
  matrix.Append();
  // Each pair holds the expected message and the call that should raise it. Setters report their
  // Do-prefixed name, so SetAsFloat raises "DoSetAsFloat".
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"GetAsBoolean", [&] { blob.GetAsBoolean(); }},
      {"GetAsFloat", [&] { blob.GetAsFloat(); }},
      {"GetAsInteger", [&] { blob.GetAsInteger(); }},
      {"CompareBuffer", [&] { blob.CompareBuffer(nullptr, nullptr); }},
      {"CompareVariant", [&] { blob.CompareVariant(nullptr, Variant()); }},
      {"GetAsDateTime", [&] { x.GetAsDateTime(); }},
      {"SetAsDateTime", [&] { x.SetAsDateTime(1); }},
      {"SetAsDate", [&] { blob.SetAsDate(1); }},
      {"DoSetAsFloat", [&] { blob.SetAsFloat(1); }},
      {"DoSetAsInteger", [&] { blob.DoSetAsInteger(1); }},
      {"DoSetAsBoolean", [&] { blob.DoSetAsBoolean(true); }},
      {"DoSetAsString", [&] { blob.DoSetAsString("a"); }},
  };
  for (const auto& [name, action] : cases) EXPECT_EQ(ErrorOf(action), name);
  TMemStream out;
  x.SaveBlobToStream(out);  // no-ops outside blob columns
  x.LoadBlobFromStream(out);
  // Neither call wrote anything to the stream.
  EXPECT_EQ(out.Size(), 0);
}

TEST(TMColumn, CompareBufferAndVariant) {
  TMatrix matrix;
  TMBoolColumn& b = matrix.AddColumn<TMBoolColumn>("B");
  TMIntColumn& n = matrix.AddColumn<TMIntColumn>("N");
  TMStringColumn& s = matrix.AddColumn<TMStringColumn>("S");
  // AllocBuffer gives cells that belong to no row; f keeps its zero value, which means false.
  TMCell f = b.AllocBuffer(), t = b.AllocBuffer();
  t.asBoolean = 1;
  EXPECT_LT(b.CompareBuffer(&f, &t), 0);
  EXPECT_GT(b.CompareBuffer(&t, &f), 0);
  EXPECT_EQ(b.CompareBuffer(&t, &t), 0);
  EXPECT_EQ(b.CompareBuffer(nullptr, &f), 0);  // absent = false
  EXPECT_EQ(b.CompareVariant(&f, Variant::Null()), 0);

  TMCell lo = n.AllocBuffer(), hi = n.AllocBuffer();
  lo.asInteger = INT32_MIN;
  hi.asInteger = INT32_MAX;  // the difference does not overflow
  EXPECT_LT(n.CompareBuffer(&lo, &hi), 0);
  // A missing buffer counts as 0 for integers, so INT32_MAX compares greater.
  EXPECT_GT(n.CompareBuffer(&hi, nullptr), 0);
  EXPECT_EQ(n.CompareVariant(&hi, Variant(INT32_MAX)), 0);

  matrix.Append();
  s.SetAsString("abc");
  // Index 2 is the string column's cell on the current row.
  TMCell* cell = matrix.CurrentCell(2);
  // A filled cell compared against a missing one gives exactly 1.
  EXPECT_EQ(s.CompareBuffer(cell, nullptr), 1);
  // String comparison ignores case.
  EXPECT_EQ(s.CompareVariant(cell, Variant("ABC")), 0);
  EXPECT_LT(s.CompareVariant(cell, Variant("abd")), 0);
}

TEST(TMBlobColumn, CellStreamsCopyInAndOut) {
  TMatrix matrix;
  TMColumn& blob = matrix.AddColumn<TMBlobColumn>("DATA");
  matrix.Append();
  // Reading or filling an empty cell from an empty stream keeps it without storage.
  TMemStream none;
  // An empty cell reads as empty bytes and as empty text.
  EXPECT_TRUE(blob.GetValue().AsBytes().empty());
  EXPECT_EQ(blob.GetAsString(), "");
  blob.SaveBlobToStream(none);
  blob.LoadBlobFromStream(none);
  EXPECT_EQ(matrix.CurrentCell(0)->blob, nullptr);

  TMemStream source;
  source.WriteBuffer("hello", 5);  // copied whole, whatever its position
  blob.LoadBlobFromStream(source);
  EXPECT_EQ(blob.GetAsString(), "hello");
  TMemStream dest;
  dest.WriteBuffer(">", 1);
  // Save appends at the destination's position, after the '>' written there first.
  blob.SaveBlobToStream(dest);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(dest.Memory()), 6), ">hello");
  // Text is stored as its bytes.
  blob.SetValue(Variant("xy"));
  EXPECT_EQ(blob.GetValue().AsBytes(), (Variant::ByteArray{'x', 'y'}));
  // A null variant frees the storage again, leaving the blob pointer null.
  blob.SetValue(Variant());
  EXPECT_TRUE(blob.GetValue().AsBytes().empty());
  EXPECT_EQ(matrix.CurrentCell(0)->blob, nullptr);
  // An integer value is refused for a blob.
  EXPECT_THROW(blob.SetValue(Variant(int32_t(1))), Exception);
}

TEST(TMatrix, SettingAValueWithoutARowRaisesInsteadOfWritingNowhere) {
  TMatrix matrix;
  TMColumn& n = matrix.AddColumn<TMIntColumn>("N");
  TMColumn& blob = matrix.AddColumn<TMBlobColumn>("DATA");
  // With no row there is no current cell.
  EXPECT_EQ(matrix.CurrentCell(0), nullptr);
  EXPECT_THROW(n.SetValue(Variant(int32_t(1))), Exception);
  EXPECT_THROW(n.SetAsFloat(1), Exception);
  TMemStream stream;
  EXPECT_THROW(blob.LoadBlobFromStream(stream), Exception);
}

TEST(TMatrix, CursorWalksAndStaysAtTheEnd) {
  TMatrix matrix;
  TMColumn& n = matrix.AddColumn<TMIntColumn>("N");
  EXPECT_TRUE(matrix.IsEmpty());
  EXPECT_TRUE(matrix.Eof());
  EXPECT_TRUE(matrix.Bof());
  for (int32_t i = 1; i <= 3; ++i) {
    matrix.Append();
    n.SetAsInteger(i * 10);
  }
  std::vector<int32_t> seen;
  // Next past the last row sets Eof.
  for (matrix.First(); !matrix.Eof(); matrix.Next()) seen.push_back(n.GetAsInteger());
  EXPECT_EQ(seen, (std::vector<int32_t>{10, 20, 30}));
  // After walking off the end, CurrentRow stays at the last index, 2.
  EXPECT_EQ(matrix.CurrentRow(), 2);
  EXPECT_EQ(n.GetAsInteger(), 30);  // the last row's values stay in the columns
  matrix.Next();
  EXPECT_TRUE(matrix.Eof());

  matrix.DeleteRow(7);  // outside the rows: nothing
  // Deleting row 0 leaves the rows holding 20 and 30.
  matrix.DeleteRow(0);
  EXPECT_EQ(matrix.RowCount(), 2);
  matrix.First();
  EXPECT_EQ(n.GetAsInteger(), 20);
  // ClearRows removes only the rows; Clear then removes the columns too.
  matrix.ClearRows();
  EXPECT_TRUE(matrix.IsEmpty());
  EXPECT_TRUE(matrix.Eof());
  matrix.Clear();
  EXPECT_EQ(matrix.ColumnCount(), 0);
}

TEST(TMatrix, ColumnsAddedLaterGiveEveryRowAnEmptyCellAndDeletedOnesLeaveEveryRow) {
  TMatrix matrix;
  matrix.AddColumn<TMIntColumn>("A");
  for (int i = 0; i < 3; ++i) matrix.Append();
  TMColumn& s = matrix.AddColumn<TMStringColumn>("S");  // every row gets an empty cell
  // The cursor is still on row 2 after the three Appends, so "last" goes into the last row.
  s.SetAsString("last");
  matrix.AddColumn<TMFloatColumn>("C");
  matrix.First();
  ASSERT_NE(matrix.CurrentCell(2), nullptr);
  EXPECT_EQ(s.GetAsString(), "");
  // First moved the cursor to row 0, so these values go into the first row.
  matrix.Columns(0).SetAsInteger(5);
  s.SetAsString("first");

  // Deleting column 0 shifts the others down, and their Index values are renumbered to match their
  // new positions.
  matrix.ColumnSet().Delete(0);
  EXPECT_EQ(matrix.ColumnCount(), 2);
  EXPECT_EQ(matrix.Columns(0).Index(), 0);
  EXPECT_EQ(matrix.Columns(1).Index(), 1);
  EXPECT_EQ(matrix.FindColumn("S"), &s);
  EXPECT_EQ(matrix.FindColumn("A"), nullptr);
  std::vector<std::string> texts;
  for (matrix.First(); !matrix.Eof(); matrix.Next()) texts.push_back(s.GetAsString());
  // Only rows 0 and 2 were ever set; row 1 keeps the empty cell it was given.
  EXPECT_EQ(texts, (std::vector<std::string>{"first", "", "last"}));

  // Saving writes the empty cells of rows never visited since.
  matrix.AddColumn<TMIntColumn>("LATE");
  TMatrix loaded;
  // After saving and loading, the deleted A is gone, so S is column 0, and the late integer column
  // reads 0 in every row.
  LoadBytes(loaded, SaveBytes(matrix));
  ASSERT_EQ(loaded.ColumnCount(), 3);
  texts.clear();
  for (loaded.First(); !loaded.Eof(); loaded.Next()) {
    texts.push_back(loaded.Columns(0).GetAsString());
    EXPECT_EQ(loaded.Columns(2).GetAsInteger(), 0);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"first", "", "last"}));

  // Deleting a row keeps every cell of the rows after it.
  loaded.First();
  loaded.Next();
  loaded.Next();  // the last row
  // Sets the float of row 2 before row 1 is deleted.
  loaded.Columns(1).SetAsFloat(2.5);
  loaded.DeleteRow(1);
  texts.clear();
  for (loaded.First(); !loaded.Eof(); loaded.Next())
    texts.push_back(loaded.Columns(0).GetAsString());
  EXPECT_EQ(texts, (std::vector<std::string>{"first", "last"}));
  // After the loop the columns hold the last row's values, so 2.5 shows that row 2's cell moved
  // intact into row 1's place.
  EXPECT_EQ(loaded.Columns(1).GetAsFloat(), 2.5);
}

// Rows enough that the cells outgrow a small block and move to a mapped one,
// across both kinds of growth: more rows, then a wider row.
TEST(TMatrix, ALargeTableKeepsEveryCellThroughColumnChanges) {
  // Every later AddColumn and Delete must reshape all 700000 rows.
  constexpr int kRows = 700000;
  TMatrix matrix;
  TMColumn& a = matrix.AddColumn<TMIntColumn>("A");
  for (int i = 0; i < kRows; ++i) {
    matrix.Append();
    a.SetAsInteger(i);
  }
  TMColumn& text = matrix.AddColumn<TMStringColumn>("T");
  matrix.First();
  text.SetAsString("head");
  matrix.AddColumn<TMFloatColumn>("F");
  // Removing T shifts F to index 1.
  matrix.ColumnSet().Delete(1);  // the text column, one cell of which owns storage

  ASSERT_EQ(matrix.ColumnCount(), 2);
  int wrong = 0;
  int row = 0;
  for (matrix.First(); !matrix.Eof(); matrix.Next(), ++row)
    if (matrix.Columns(0).GetAsInteger() != row || matrix.Columns(1).GetAsFloat() != 0) ++wrong;
  EXPECT_EQ(row, kRows);
  EXPECT_EQ(wrong, 0);
}

TEST(TMatrix, ReaderSkipsBytesBeyondTheKnownColumns) {
  ByteBuilder form;
  // The size at offset 10 and each row's end are written as 0 first and patched once they are
  // known; the form holds 2 rows.
  form.Head().U32(0).U8(0x71).Column(1, {'N' ^ '%'}).U32(2);
  for (uint32_t value : {11u, 22u}) {
    const size_t start = form.bytes.size();
    // The three bytes after the value belong to no column in this header; the patched row end
    // tells the reader where the row stops so it can skip them.
    form.U8(0x72).U32(0).U32(value).Raw({0xEE, 0xEE, 0xEE});  // a column this reader does not know
    form.PatchU32(start + 1, static_cast<uint32_t>(form.bytes.size()));
  }
  // The total size at offset 10 is patched last, once every row is in place.
  form.PatchU32(10, static_cast<uint32_t>(form.bytes.size()));
  TMatrix matrix;
  LoadBytes(matrix, form.bytes);
  ASSERT_EQ(matrix.RowCount(), 2);
  // A loaded table starts at row 0.
  EXPECT_EQ(matrix.Columns(0).GetAsInteger(), 11);
  matrix.Next();
  EXPECT_EQ(matrix.Columns(0).GetAsInteger(), 22);
}

TEST(TMatrix, RowCountThatLooksLikeAColumnIsNotMisread) {
  // 65904 rows = 70 01 01 00: a marker, an integer type id and a one-byte name.
  TMatrix matrix;
  TMColumn& n = matrix.AddColumn<TMIntColumn>("N");
  for (int i = 0; i < 65904; ++i) {
    matrix.Append();
    n.SetAsInteger(i);
  }
  const Bytes bytes = SaveBytes(matrix);
  // Offset 48 is 10 + 4 + 1 + 33, where the row count sits; a reader that looked there for another
  // column entry would misread it.
  ASSERT_EQ(Bytes(bytes.begin() + 48, bytes.begin() + 52), (Bytes{0x70, 0x01, 0x01, 0x00}));
  TMatrix loaded;
  LoadBytes(loaded, bytes);
  EXPECT_EQ(loaded.ColumnCount(), 1);
  ASSERT_EQ(loaded.RowCount(), 65904);
  loaded.Next();
  // Loading starts at row 0, so after Next the value is that of row 1, which is 1.
  EXPECT_EQ(loaded.Columns(0).GetAsInteger(), 1);
}

TEST(TMatrix, DamagedStreamFormsRaise) {
  ByteBuilder good;
  // The good form's layout: list byte at 14, column entry at 15–47, row count at 48, row byte at
  // 52, row end at 53, text length at 57, text at 61–63, 64 bytes in all.
  good.Head().U32(0).U8(0x71).Column(4, {'S' ^ '%'}).U32(1).U8(0x72).U32(0).U32(3).Raw({1, 2, 3});
  good.PatchU32(10, static_cast<uint32_t>(good.bytes.size()));
  // Both the total size at offset 10 and the row end at offset 53 become 64.
  good.PatchU32(53, static_cast<uint32_t>(good.bytes.size()));
  {
    TMatrix matrix;
    LoadBytes(matrix, good.bytes);
    EXPECT_EQ(matrix.RowCount(), 1);
  }
  const auto damaged = [&](size_t at, std::initializer_list<uint8_t> patch) {
    Bytes bytes = good.bytes;
    // at() raises if a patch would run past the end of the copy.
    for (const uint8_t b : patch) bytes.at(at++) = b;
    return bytes;
  };
  const struct {
    const char* what;
    Bytes bytes;
    const char* message;
  } cases[] = {
      {"signature", damaged(0, {0x02}), "Invlid stream format"},
      {"too short", Bytes(good.bytes.begin(), good.bytes.begin() + 5), "Invlid stream format"},
      {"column list marker", damaged(14, {0x70}), "Error columns head stream"},
      {"text longer than the stream", damaged(57, {0xFF, 0xFF, 0xFF, 0x7F}), "Stream read error"},
      {"row ends before its values", damaged(53, {60}), "Error row stream"},
      {"row ends beyond the stream", damaged(53, {0xFF, 0xFF}), "Error row stream"},
      {"cut in the middle of a row", Bytes(good.bytes.begin(), good.bytes.end() - 2),
       "Stream read error"},
  };
  for (const auto& c : cases) {
    TMatrix matrix;
    EXPECT_EQ(ErrorOf([&] { LoadBytes(matrix, c.bytes); }), c.message) << c.what;
  }
  // A huge row count over a short stream reads only the rows that are there.
  TMatrix matrix;
  // Offset 48 is the row count, set here to 0xFFFFFFFF; loading stops at the one row that is
  // present.
  LoadBytes(matrix, damaged(48, {0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(matrix.RowCount(), 1);
}

}  // namespace
}  // namespace xxj

namespace xxj {
namespace {

// Every byte of a stream form damaged in turn: loading either raises one of
// the reader's errors or gives a table; it never crashes or reads out of
// bounds (the sanitizer build checks the latter).
TEST(TMatrix, DamageAtAnyByteRaisesOrLoads) {
  TMatrix matrix;
  matrix.AddColumn<TMIntColumn>("N");
  matrix.AddColumn<TMStringColumn>("S");
  matrix.AddColumn<TMBlobColumn>("B");
  matrix.AddColumn<TMBoolColumn>("F");
  for (int i = 0; i < 3; ++i) {
    matrix.Append();
    matrix.Columns(0).SetAsInteger(i);
    matrix.Columns(1).SetAsString("text" + std::to_string(i));
    matrix.Columns(2).SetValue(Variant("blob"));
    matrix.Columns(3).SetAsBoolean(i == 1);
  }
  // Three rows, with blob, text and bool columns, so damage can fall on every kind of value.
  const Bytes good = SaveBytes(matrix);
  // What a load gives: the error, or the table saved again.
  const auto outcome = [](const Bytes& bytes, Path path) -> std::string {
    TMatrix loaded;
    try {
      LoadBytes(loaded, bytes, path);
    } catch (const Exception& e) {
      // An error becomes its message text with a prefix that saved bytes never begin with.
      return "error: " + e.Message();
    }
    EXPECT_LE(loaded.RowCount(), 3);
    // A successful load is represented by its re-saved bytes, so the two paths are compared by
    // their content.
    const Bytes again = SaveBytes(loaded);
    return std::string(again.begin(), again.end());
  };
  const std::set<std::string> knownErrors = {"error: Invlid stream format",
                                             "error: Error columns head stream",
                                             "error: Stream read error", "error: Error row stream"};
  for (size_t at = 0; at < good.size(); ++at) {
    // Flips the low bit, the high bit, or every bit of the byte.
    for (const uint8_t mask : {0x01, 0x80, 0xFF}) {
      Bytes bytes = good;
      bytes[at] ^= mask;
      const std::string memory = outcome(bytes, Path::Memory);
      EXPECT_EQ(outcome(bytes, Path::General), memory) << at;  // both readers agree
      if (memory.rfind("error: ", 0) == 0) {
        const bool known =
            knownErrors.count(memory) > 0 || memory.find("already existed") != std::string::npos;
        EXPECT_TRUE(known) << at << ": " << memory;
      }
    }
  }
}

// A form accepted as written by the schema must load and write back to
// itself; damaged or merely different forms are refused rather than guessed.
TEST(WrittenForm, AcceptedFormsWriteBackToThemselves) {
  TMatrix schema;
  schema.AddColumn<TMIntColumn>("ID");
  schema.AddColumn<TMStringColumn>("NAME");
  schema.AddColumn<TMBoolColumn>("FLAG");
  schema.AddColumn<TMFloatColumn>("PRICE");
  schema.AddColumn<TMBlobColumn>("DATA");
  TMatrix table;
  // Builds a table whose columns have the schema's types and names, through ColumnClassOfType.
  for (int i = 0; i < schema.ColumnCount(); ++i)
    table.AddColumn(ColumnClassOfType(schema.Columns(i).GetTypeID()), schema.Columns(i).Name());
  for (int r = 0; r < 4; ++r) {
    table.Append();
    table.Columns(0).SetAsInteger(r);
    // Odd rows get GBK text and even rows empty text; row r's blob holds r bytes.
    table.Columns(1).SetAsString(r % 2 ? Gbk("钢筋") : "");
    table.Columns(2).SetAsBoolean(r % 2 == 0);
    table.Columns(3).SetAsFloat(r * 1.5);
    table.Columns(4).SetValue(Variant(std::string(static_cast<size_t>(r), 'b')));
  }
  const Bytes form = SaveBytes(table);
  // Calls IsWrittenForm with a row callback that counts rows and accepts only rows of five values;
  // IsWrittenForm fills rows itself.
  const auto accepts = [&schema](const Bytes& bytes, int* rowsSeen = nullptr) {
    uint32_t rows = 0;
    return IsWrittenForm(
        bytes.data(), static_cast<int64_t>(bytes.size()), schema,
        [rowsSeen](const std::vector<TFormValue>& values) {
          if (rowsSeen) ++*rowsSeen;
          return values.size() == 5;
        },
        rows);
  };
  int rowsSeen = 0;
  EXPECT_TRUE(accepts(form, &rowsSeen));
  EXPECT_EQ(rowsSeen, 4);
  uint32_t rows = 0;
  // A callback that refuses every row makes the whole form refused.
  EXPECT_FALSE(IsWrittenForm(
      form.data(), static_cast<int64_t>(form.size()), schema,
      [](const std::vector<TFormValue>&) { return false; }, rows));

  // Every single-byte change, to each of a few values: whatever is accepted
  // must come back byte for byte through loading and writing.
  int accepted = 0;
  for (size_t at = 0; at < form.size(); ++at) {
    for (const uint8_t value : {0x00, 0x01, 0x02, 0x70, 0x72, 0x80, 0xFF}) {
      Bytes changed = form;
      // Skips values equal to the original byte, so every tested form differs from the saved one.
      if (changed[at] == value) continue;
      changed[at] = value;
      if (!accepts(changed)) continue;
      ++accepted;
      TMemStream in;
      in.WriteBuffer(changed.data(), static_cast<int64_t>(changed.size()));
      in.SetPosition(0);
      TMatrix loaded;
      loaded.LoadFromStream(in);
      // Whatever is accepted must load and save back byte for byte.
      EXPECT_TRUE(SaveBytes(loaded) == changed) << "byte " << at << " set to " << int{value};
    }
  }
  EXPECT_GT(accepted, 0);  // values, not structure, may change
  // A bool byte other than 0 or 1, a trailing byte, a cut form.
  Bytes odd = form;
  // Row 0's flag comes after the stream head, the row byte and row end (5), the ID (4) and the
  // NAME length (4); row 0's name is empty, so it adds no bytes.
  const size_t firstFlag = schema.StreamHeadSize() + 5 + 4 + 4;
  // Row 0 is even, so its FLAG is true.
  ASSERT_EQ(odd[firstFlag], 1);
  odd[firstFlag] = 2;
  EXPECT_FALSE(accepts(odd));
  Bytes longer = form;
  longer.push_back(0);
  EXPECT_FALSE(accepts(longer));
  EXPECT_FALSE(accepts(Bytes(form.begin(), form.end() - 1)));
}

}  // namespace
}  // namespace xxj
