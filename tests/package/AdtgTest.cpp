/*
 * Checks that ReadAdtg fills a Dataset from tablegram bytes and that WriteAdtg writes bytes that
 * both ReadAdtg and a reference tablegram agree with. Tables are built through AddField, the
 * Append calls and CommitRecord, then written, sometimes cut or patched byte by byte, and read
 * back into a fresh Dataset. ReadAdtg returns the name of the reading it used, "standard" or
 * "literal-prefix", and the tests compare that name. Every rejected input must throw Exception and
 * leave the target Dataset with no fields, even when it held fields before.
 */
#include "package/Adtg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "package/WindowsTablegram.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"

namespace xxj {
namespace {

// One table with every column kind of the price entries, NULLs in each.
void FillSample(Dataset& ds) {
  // Each AddField returns a reference that is kept for appending. The optional third argument is
  // the column's length in characters, which the round trip expects back from Size().
  DatasetField& id = ds.AddField("ID", FieldKind::Integer);
  DatasetField& code = ds.AddField("ZMBH", FieldKind::Text, 50);
  DatasetField& name = ds.AddField("ZMMC", FieldKind::Text, 200);  // 400 bytes: long prefix
  DatasetField& price = ds.AddField("DEDJ", FieldKind::Currency);
  DatasetField& jan = ds.AddField("Jan", FieldKind::Double);
  DatasetField& when = ds.AddField("jlrq", FieldKind::DateTime);
  DatasetField& memo = ds.AddField("GLJFLs", FieldKind::Memo);
  DatasetField& cents = ds.AddField("TZXS", FieldKind::Currency);
  DatasetField& more = ds.AddField("Extra", FieldKind::Integer);

  // Each field gets exactly one value before CommitRecord, because a record with a field that has
  // no value is refused.
  id.AppendInt(-7);
  code.AppendText(u"0101001");
  name.AppendText(Utf16FromUtf8("螺纹钢筋 HRB400 Φ12"));
  // Currency is appended as an integer count of ten-thousandths. -123456789 / 10000 gives the
  // -12345.6789 that AsString must return after the round trip.
  price.AppendInt(-123456789);  // -12345.6789
  jan.AppendDouble(4123.25);
  when.AppendDouble(43803.5);  // 2019-12-04 12:00
  // 300 UTF-16 units: a memo far longer than the 200-character text column.
  memo.AppendText(std::u16string(300, u'价'));
  cents.AppendNull();
  more.AppendInt(2147483647);
  ds.CommitRecord();

  id.AppendNull();
  code.AppendText(u"");  // empty, not NULL
  name.AppendNull();
  price.AppendNull();
  jan.AppendNull();
  when.AppendNull();
  memo.AppendNull();
  // 10000 ten-thousandths is 1, which reads back as "1".
  cents.AppendInt(10000);
  more.AppendNull();
  ds.CommitRecord();
}

TEST(Adtg, ReadsTheTablegramWindowsWrote) {
  Dataset ds;
  // The reference bytes hold one publishers row. "standard" names the reading that took them
  // without a fallback.
  EXPECT_EQ(ReadAdtg(testing::WindowsPublishersTablegram(), ds), "standard");
  ASSERT_EQ(ds.FieldCount(), 5);
  ASSERT_EQ(ds.RecordCount(), 1);
  const char* names[] = {"pub_id", "pub_name", "city", "state", "country"};
  const char* values[] = {"0736", "New Moon Books", "New York", "MA", "USA"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(ds.Fields(i).FieldName(), names[i]);
    EXPECT_EQ(ds.Fields(i).AsString(), values[i]);
  }
  // pub_name's length, 40, comes from the reference bytes' own column description.
  EXPECT_EQ(ds.FieldByName("pub_name").Size(), 40u);
}

TEST(Adtg, WriterUsesTheHeaderAndPropertyBlocksWindowsWrites) {
  const std::string windows = testing::WindowsPublishersTablegram();
  Dataset ds;
  FillSample(ds);
  const std::string written = WriteAdtg(ds, "TXXJ");
  // The first 9 bytes must match exactly. The next comparison covers bytes 9 to 34.
  EXPECT_EQ(written.substr(0, 9), windows.substr(0, 9));
  // Handler options: identical up to the async option (Windows: 3 = async).
  EXPECT_EQ(written.substr(9, 26), windows.substr(9, 26));
  // The recordset context element as a whole (token, size, both property sets).
  const std::string context = windows.substr(windows.find(std::string("\x10\x7c\x00", 3)), 127);
  EXPECT_NE(written.find(context), std::string::npos);
  // A written tablegram ends with the done token 0x0F. WithRows and the fallback tests strip it
  // and put it back.
  EXPECT_EQ(written.back(), '\x0F');
}

TEST(Adtg, RoundTripsEveryKindWithNullsAndChineseText) {
  Dataset source;
  FillSample(source);
  Dataset ds;
  // The table is written and read straight back, so any field kind or NULL that the writer and
  // reader disagree on shows up here.
  EXPECT_EQ(ReadAdtg(WriteAdtg(source, "TXXJ"), ds), "standard");
  ASSERT_EQ(ds.RecordCount(), 2);
  ASSERT_EQ(ds.FieldCount(), source.FieldCount());
  for (int i = 0; i < ds.FieldCount(); ++i) {
    EXPECT_EQ(ds.Fields(i).FieldName(), source.Fields(i).FieldName());
    EXPECT_EQ(ds.Fields(i).Kind(), source.Fields(i).Kind()) << i;
  }
  ds.First();
  // "id" finds the field named "ID" because FieldByName ignores case.
  EXPECT_EQ(ds.FieldByName("id").AsInteger(), -7);
  // Text reads back as GBK bytes, so the expected value goes through Gbk instead of being compared
  // as UTF-8.
  EXPECT_EQ(ds.FieldByName("ZMMC").AsString(), Gbk("螺纹钢筋 HRB400 Φ12"));
  EXPECT_EQ(ds.FieldByName("ZMMC").Size(), 200u);
  EXPECT_EQ(ds.FieldByName("DEDJ").AsString(), "-12345.6789");
  EXPECT_DOUBLE_EQ(ds.FieldByName("Jan").AsFloat(), 4123.25);
  // 43803.5 is day 43803 plus half a day, which prints as 2019-12-04 12:00:00.
  EXPECT_EQ(ds.FieldByName("jlrq").AsString(), "2019-12-04 12:00:00");
  std::string prices;
  for (int i = 0; i < 300; ++i) prices += "价";
  EXPECT_EQ(ds.FieldByName("GLJFLs").AsString(), Gbk(prices));
  EXPECT_TRUE(ds.FieldByName("TZXS").IsNull());
  EXPECT_EQ(ds.FieldByName("Extra").AsInteger(), 2147483647);
  ds.Next();
  // In the second record only ZMBH and TZXS hold values.
  EXPECT_TRUE(ds.FieldByName("ID").IsNull());
  EXPECT_FALSE(ds.FieldByName("ZMBH").IsNull());
  EXPECT_EQ(ds.FieldByName("ZMBH").AsString(), "");
  for (const char* name : {"ZMMC", "DEDJ", "Jan", "jlrq", "GLJFLs", "Extra"})
    EXPECT_TRUE(ds.FieldByName(name).IsNull()) << name;
  EXPECT_EQ(ds.FieldByName("TZXS").AsString(), "1");
}

TEST(Adtg, WriterRefusesTextLongerThanItsColumn) {
  Dataset ds;
  // "abcd" is four characters for a three-character column. Appending accepts it, and only the
  // writer throws.
  ds.AddField("DW", FieldKind::Text, 3).AppendText(u"abcd");
  ds.CommitRecord();
  EXPECT_THROW(WriteAdtg(ds, "T"), Exception);
}

// A two-column tablegram (ID int, DW text(10)) whose rows the test supplies.
std::string WithRows(const std::string& rows) {
  // The table has no records, so the written bytes hold only the header, the columns and the done
  // token. The test's rows go in before that token.
  Dataset ds;
  ds.AddField("ID", FieldKind::Integer);
  ds.AddField("DW", FieldKind::Text, 10);
  std::string bytes = WriteAdtg(ds, "T");
  bytes.pop_back();  // the done token
  return bytes + rows + "\x0F";
}

// The four bytes of v in the machine's byte order, as a row's integer cell.
std::string Int32(int32_t v) {
  return std::string(reinterpret_cast<const char*>(&v), 4);
}
// A text cell: a one-byte length in bytes (twice the UTF-16 length), then the UTF-16 units. u"kg"
// gives length byte 4 and four bytes, and only texts of up to 127 units fit the one byte.
std::string Text(std::u16string_view t) {
  return std::string(1, static_cast<char>(t.size() * 2)) +
         std::string(reinterpret_cast<const char*>(t.data()), t.size() * 2);
}

// Five rows with pending changes that the reader must apply. Row 2 is deleted, so four records
// remain, in the order given.
TEST(Adtg, AppliesPendingChangesDeletesAndInserts) {
  std::string rows;
  rows += "\x07\xC0" + Int32(1) + Text(u"t");                   // unchanged
  rows += "\x07\xC0" + Int32(2) + Text(u"kg") + "\x0C";         // deleted
  rows += "\x07\xC0" + Int32(3) + Text(u"m") + "\x0A" +         // DW changed to "m3",
          std::string("\x40\x00", 2) + Text(u"m3");             // ID kept
  rows += "\x07\xC0" + Int32(4) + Text(u"m") + "\x0A\x40\x40";  // DW forced NULL
  rows += std::string("\x0D\x80\x00", 3) + Int32(5);            // insert, DW not supplied
  Dataset ds;
  // The returned reading name is ignored; only the records matter here.
  ReadAdtg(WithRows(rows), ds);
  ASSERT_EQ(ds.RecordCount(), 4);
  const struct {
    int id;
    const char* dw;  // nullptr: NULL
  } expected[] = {{1, "t"}, {3, "m3"}, {4, nullptr}, {5, nullptr}};
  ds.First();
  for (const auto& e : expected) {
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), e.id);
    if (e.dw == nullptr) {
      EXPECT_TRUE(ds.FieldByName("DW").IsNull()) << e.id;
    } else {
      EXPECT_EQ(ds.FieldByName("DW").AsString(), e.dw);
    }
    ds.Next();
  }
  // After the fourth Next the cursor has passed the last record.
  EXPECT_TRUE(ds.Eof());
}

TEST(Adtg, FallsBackToTheLiteralPrefixReadingForMidLengthText) {
  // A text(200) column written with a one-byte length, as the literal reading
  // of [MS-ADTG] (MaxLength <= 255) would have it.
  Dataset ds;
  // 200 characters are 400 bytes, for which the writer uses a longer length prefix. The row
  // appended below uses Text's one-byte length instead, so only the fallback reading can take it.
  ds.AddField("GG", FieldKind::Text, 200);
  std::string bytes = WriteAdtg(ds, "T");
  // Drops the done token.
  bytes.pop_back();
  bytes += "\x07\x80" + Text(u"HRB400") + "\x0F";
  // The one-byte length fails the standard reading, and ReadAdtg reports that the literal-prefix
  // reading succeeded.
  EXPECT_EQ(ReadAdtg(bytes, ds), "literal-prefix");
  ds.First();
  EXPECT_EQ(ds.FieldByName("GG").AsString(), "HRB400");
}

// A text(200) column written with one-byte lengths, which only a fallback
// reading takes; the result descriptor records `recorded` rows.
std::string LiteralPrefixTablegram(int recorded, const std::string& rowsAndEnd) {
  Dataset ds;
  // Committing `recorded` empty rows makes the writer record that count in the result descriptor.
  // The rows themselves are then cut off below.
  DatasetField& gg = ds.AddField("GG", FieldKind::Text, 200);
  for (int i = 0; i < recorded; ++i) {
    gg.AppendText(u"");
    ds.CommitRecord();
  }
  std::string bytes = WriteAdtg(ds, "T");
  // Each empty row is its token, its presence map and a four-byte length.
  bytes.resize(bytes.size() - 1 - 6 * static_cast<size_t>(recorded));
  return bytes + rowsAndEnd;
}

TEST(Adtg, AFallbackReadingMustEndExactlyWithTheRecordedRowCount) {
  const std::string row = "\x07\x80" + Text(u"HRB400");
  const struct {
    const char* what;
    int recorded;
    std::string rowsAndEnd;
    bool accepted;
  } cases[] = {
      {"ends exactly, no count recorded", 0, row + "\x0F", true},
      {"ends exactly, the count agrees", 1, row + "\x0F", true},
      {"bytes after the done token", 0, row + "\x0F" + row, false},
      {"one byte after the done token", 1, row + "\x0F\x0F", false},
      {"fewer rows than recorded", 2, row + "\x0F", false},
      {"more rows than recorded", 1, row + row + "\x0F", false},
  };
  // A fallback reading passes only when the rows end at the done token, nothing follows that
  // token, and the row count matches the recorded one (or none was recorded).
  for (const auto& c : cases) {
    Dataset ds;
    const std::string bytes = LiteralPrefixTablegram(c.recorded, c.rowsAndEnd);
    if (!c.accepted) {
      EXPECT_THROW(ReadAdtg(bytes, ds), Exception) << c.what;
      // A rejected fallback leaves no half-filled table either.
      EXPECT_EQ(ds.FieldCount(), 0) << c.what;
      continue;
    }
    EXPECT_EQ(ReadAdtg(bytes, ds), "literal-prefix") << c.what;
    ds.First();
    EXPECT_EQ(ds.FieldByName("GG").AsString(), "HRB400") << c.what;
  }
}

TEST(Adtg, RejectsWhatItCannotRead) {
  // A valid one-row tablegram. With its last byte removed, it becomes the "no done token" case.
  const std::string good = WithRows("\x07\xC0" + Int32(1) + Text(u"t"));
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"not a tablegram", "PK\x03\x04 not a recordset"},
      {"no done token", good.substr(0, good.size() - 1)},
      {"unknown row token", WithRows("\x05")},
      {"child rows", WithRows("\x87")},
  };
  for (const auto& c : cases) {
    Dataset ds;
    // The existing Old field must be gone after each failure, so ReadAdtg clears the target even
    // when it cannot read.
    ds.AddField("Old", FieldKind::Integer);
    EXPECT_THROW(ReadAdtg(c.bytes, ds), Exception) << c.what;
    EXPECT_EQ(ds.FieldCount(), 0) << c.what;  // never half a table
  }
}

TEST(Adtg, RejectsChapterColumnsByName) {
  // Only columns and no rows, so the patched column is the only thing the reader can object to.
  std::string bytes = WithRows("");
  // Turn the DW column's DBTYPE (WSTR) into a chapter column.
  const std::string wstr("\x82\x00\x0A\x00\x00\x00", 6);
  // Only the first two of the six matched bytes change.
  bytes.replace(bytes.find(wstr), 2, std::string("\x88\x00", 2));
  Dataset ds;
  try {
    ReadAdtg(bytes, ds);
    FAIL() << "a chapter column was accepted";
  } catch (const Exception& e) {
    // The error must carry the column's name, DW.
    EXPECT_NE(e.Message().find("DW"), std::string::npos);
  }
}

TEST(Adtg, DamagedBytesGiveErrorsNotCrashes) {
  Dataset source;
  FillSample(source);
  const std::string good = WriteAdtg(source, "TXXJ");
  // Every proper prefix, from empty up to one byte short, must throw.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    Dataset ds;
    EXPECT_THROW(ReadAdtg(good.substr(0, cut), ds), Exception) << cut;
  }
  // A fixed seed keeps the 3000 damaged copies the same from run to run.
  std::mt19937 random(12345);
  for (int trial = 0; trial < 3000; ++trial) {
    std::string bad = good;
    for (int flips = 0; flips < 3; ++flips)
      bad[random() % bad.size()] = static_cast<char>(random());
    Dataset ds;
    try {
      // A damaged copy that still reads is accepted. Only a crash or a half-filled table after a
      // throw fails the test.
      ReadAdtg(bad, ds);
    } catch (const Exception&) {
      EXPECT_EQ(ds.FieldCount(), 0);
    }
  }
}

}  // namespace
}  // namespace xxj
