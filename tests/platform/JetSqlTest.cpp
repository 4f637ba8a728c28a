/*
 * Checks TranslateJetSql, which turns one Jet SQL statement into SQLite statements, using a schema
 * to type columns, and throws an Exception quoting the statement for any shape it does not handle.
 * Also checks TableOfSelectAll, which accepts only a select of every column from one table, and
 * AffinityOf, which maps a declared column type to its SQLite affinity.
 */
#include "platform/JetSql.h"

#include <gtest/gtest.h>

#include <map>

#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"

namespace xxj {
namespace {

// The legacy tables as a quota database declares them, with the temporary
// table of a monthly import.
class LegacySchema : public SqlSchema {
 public:
  // Table names are looked up after UpperAscii, so tgljzm and TGLJZM find the same columns; an
  // unknown table yields nullopt.
  std::optional<std::vector<SqlColumn>> Columns(std::string_view table) const override {
    static const std::map<std::string, std::vector<SqlColumn>> kTables = {
        {"TGLJZM",
         {{"id", "INTEGER"},
          {"zmbh", "TEXT"},
          {"ZMMC", "TEXT"},
          {"GG", "TEXT"},
          {"DW", "TEXT"},
          {"LX", "INTEGER"},
          {"DEDJ", "REAL"}}},
        {"TXXJ", {{"id", "INTEGER"}, {"year", "INTEGER"}, {"JAN", "REAL"}, {"NOV", "REAL"},
                  {"DEC", "REAL"}}},
        {"TIMPXXJTMP", {{"ZMBH", "TEXT"}, {"YEAR", "INTEGER"}, {"NOV", "REAL"}, {"DEC", "REAL"}}},
    };
    const auto found = kTables.find(UpperAscii(table));
    if (found == kTables.end()) return std::nullopt;
    return found->second;
  }
};

// Joins the statements of one translation with "; " so a case can expect a CREATE TABLE and its
// INSERT in one string.
std::string Translated(std::string_view jet) {
  const std::vector<std::string> statements = TranslateJetSql(jet, LegacySchema());
  std::string out;
  for (const std::string& s : statements) out += (out.empty() ? "" : "; ") + s;
  return out;
}

// In a created table, a named column takes its type from the schema and a literal takes its own:
// 0.0001 gives REAL and 5 gives INTEGER. Only comparisons on TEXT columns gain COLLATE NOCASE, so
// zmbh='a' does and t.year=2018 does not. isnull(x) becomes ((x) IS NULL), and table aliases gain
// AS.
TEST(JetSql, TranslatesTheStatementsOfTheLegacyImport) {
  const struct {
    const char* jet;
    const char* sqlite;
  } cases[] = {
      {"drop table TIMPXXJTMP", "DROP TABLE TIMPXXJTMP"},
      {"select DekID from TVersion", "SELECT DekID FROM TVersion"},
      // SELECT INTO with a false condition: a typed empty table.
      {"SELECT ZMBH,0.0001 AS XXDJ ,ZMMC,DW,GG,LX,0.0001 as DEDJ into TIMPXXJTMP from tgljzm "
       "where 1=0",
       "CREATE TABLE TIMPXXJTMP (ZMBH TEXT,XXDJ REAL,ZMMC TEXT,DW TEXT,GG TEXT,LX INTEGER,"
       "DEDJ REAL)"},
      {"SELECT a.ZMBH,a.ZMMC,a.GG,a.DW,a.LX,0.0001 as DEDJ, b.YEAR,[NOV],[DEC] into TIMPXXJTMP "
       "from tgljzm a,txxj b where a.id=b.id and 1=0",
       "CREATE TABLE TIMPXXJTMP (ZMBH TEXT,ZMMC TEXT,GG TEXT,DW TEXT,LX INTEGER,DEDJ REAL,"
       "YEAR INTEGER,[NOV] REAL,[DEC] REAL)"},
      // SELECT INTO that copies rows.
      {"SELECT id, 5 AS k into T2 from tgljzm where zmbh='a'",
       "CREATE TABLE T2 (id INTEGER,k INTEGER); INSERT INTO T2 SELECT id,5 AS k FROM tgljzm "
       "WHERE zmbh='a' COLLATE NOCASE"},
      // UPDATE over joined tables: UPDATE ... FROM, unqualified SET targets,
      // join conditions in WHERE, text compared without case.
      {"UPDATE (txxj AS j INNER JOIN tgljzm AS g ON j.id=g.id) INNER JOIN TIMPXXJTMP AS t ON "
       "(g.zmbh=t.zmbh and t.year=2018) SET j.[NOV]=iif(t.[NOV] is null or t.[NOV]=0,j.[NOV],"
       "t.[NOV]),j.[DEC]=iif(j.[DEC]=0,iif(t.[DEC] is null or t.[DEC]=0,j.[DEC],t.[DEC]),j.[DEC]) "
       "WHERE j.year=2018",
       "UPDATE txxj AS j SET [NOV]=iif(t.[NOV] is null or t.[NOV]=0,j.[NOV],t.[NOV]),"
       "[DEC]=iif(j.[DEC]=0,iif(t.[DEC] is null or t.[DEC]=0,j.[DEC],t.[DEC]),j.[DEC]) "
       "FROM tgljzm AS g,TIMPXXJTMP AS t WHERE (j.id=g.id) AND (g.zmbh=t.zmbh COLLATE NOCASE and "
       "t.year=2018) AND (j.year=2018)"},
      // INSERT ... SELECT over a parenthesised join and a derived table.
      {"INSERT INTO TXXJ([id],[year] ,[NOV],[DEC]) select g.id,2018 ,iif(t.[NOV] is null,0,"
       "t.[NOV]),iif(t.[DEC] is null,0,t.[DEC]) from (tgljzm g inner join TIMPXXJTMP t on "
       "(g.zmbh=t.ZMBH and t.year=2018)) left join (select * from txxj where year=2018) j on "
       "g.id=j.id where isnull(j.id)",
       "INSERT INTO TXXJ([id],[year],[NOV],[DEC]) SELECT g.id,2018,iif(t.[NOV] is null,0,t.[NOV]),"
       "iif(t.[DEC] is null,0,t.[DEC]) FROM tgljzm AS g INNER JOIN TIMPXXJTMP AS t ON "
       "(g.zmbh=t.ZMBH COLLATE NOCASE and t.year=2018) LEFT JOIN (SELECT * FROM txxj WHERE "
       "year=2018) AS j ON g.id=j.id WHERE ((j.id) IS NULL)"},
  };
  for (const auto& c : cases) EXPECT_EQ(Translated(c.jet), c.sqlite) << c.jet;
}

// Each refused statement must throw an Exception whose message contains the statement unchanged. A
// statement that translates instead counts as a test failure.
TEST(JetSql, RefusesShapesItDoesNotKnowAndQuotesThem) {
  const char* const refused[] = {
      "DELETE FROM txxj",                                        // statement kind
      "UPDATE txxj SET JAN=1; DROP TABLE txxj",                  // two statements
      "SELECT ZMBH & 'x' FROM tgljzm",                           // Jet's text operator
      "SELECT JAN/2 FROM txxj",                                  // Jet divides as float
      "SELECT \"a\" FROM tgljzm",                                // Jet's string quotes
      "SELECT * FROM txxj WHERE year=#2019-01-01#",              // date literal
      "SELECT format(JAN) FROM txxj",                            // unknown function
      "UPDATE txxj AS j LEFT JOIN tgljzm AS g ON j.id=g.id SET j.JAN=1",  // outer join
      "SELECT zmbh+1 AS x INTO T2 FROM tgljzm WHERE 1=0",        // typed column of an expression
      "SELECT * FROM txxj WHERE id IN (SELECT id FROM tgljzm)",  // sub-select in an expression
      "SELECT * FROM txxj ORDER BY id",
  };
  for (const char* sql : refused) {
    try {
      Translated(sql);
      ADD_FAILURE() << "translated: " << sql;
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(sql), std::string::npos) << e.Message();
    }
  }
}

// Only "select * from" one table with nothing after it is accepted, with keywords in any case; the
// name comes back as written, brackets kept.
TEST(JetSql, CursorQueriesNameOneTable) {
  EXPECT_EQ(TableOfSelectAll("Select * from TIMPXXJTMP"), "TIMPXXJTMP");
  EXPECT_EQ(TableOfSelectAll("select * from [TXXJ]"), "[TXXJ]");
  EXPECT_THROW(TableOfSelectAll("select id from TXXJ"), Exception);
  EXPECT_THROW(TableOfSelectAll("select * from TXXJ where id=1"), Exception);
}

// These are SQLite's rules: a type containing INT is Integer, CHAR is Text, DOUB is Real, an empty
// type is Blob, and any other type, such as CURRENCY, is Numeric.
TEST(JetSql, AffinityFollowsTheDeclaredType) {
  EXPECT_EQ(AffinityOf("INTEGER"), SqlAffinity::Integer);
  EXPECT_EQ(AffinityOf("varchar(50)"), SqlAffinity::Text);
  EXPECT_EQ(AffinityOf("DOUBLE"), SqlAffinity::Real);
  EXPECT_EQ(AffinityOf("CURRENCY"), SqlAffinity::Numeric);
  EXPECT_EQ(AffinityOf(""), SqlAffinity::Blob);
}

}  // namespace
}  // namespace xxj
