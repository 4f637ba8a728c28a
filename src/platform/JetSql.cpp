/*
 * Translates one Jet (Access) SQL statement into SQLite statements, or throws through Refuse when
 * it meets anything it does not handle. Tokenize splits the whole text first. A Translator then
 * parses the tokens by recursive descent with a single cursor, collecting clause bodies as raw
 * tokens. Those tokens are translated only after the FROM clause has filled the scope of aliases,
 * because the schema lookups for collation and for SELECT INTO column types need that scope.
 * Derived tables and INSERT ... SELECT get a fresh Translator with its own scope, and SELECT INTO
 * comes out as a CREATE TABLE followed by an INSERT.
 */
#include "platform/JetSql.h"

#include <cctype>

#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"

namespace xxj {
namespace {

// The text is kept exactly as written so that Join can reproduce brackets and quotes, and Is
// compares keywords ignoring ASCII case.
struct Token {
  enum class Kind { Word, Bracketed, Number, String, Symbol };
  Kind kind;
  std::string text;  // as written: brackets and quotes included

  bool Is(std::string_view keyword) const {
    return kind == Kind::Word && SameTextAscii(text, keyword);
  }
  bool IsSymbol(std::string_view symbol) const { return kind == Kind::Symbol && text == symbol; }
  bool IsName() const { return kind == Kind::Word || kind == Kind::Bracketed; }
  // An identifier without its brackets.
  std::string Name() const {
    // "[Order Date]" gives Order Date, while a plain word is returned as it is.
    return kind == Kind::Bracketed ? text.substr(1, text.size() - 2) : text;
  }
};
using Tokens = std::vector<Token>;

// Words that are never names of tables, columns or aliases.
bool IsKeyword(const Token& token) {
  // This list decides which words ExpectName and alias detection refuse, which words Expression
  // rejects, and where Join inserts a space before "(".
  static const char* const kKeywords[] = {
      "select", "into", "from", "where", "and",    "or",    "not",  "is",  "null",  "as",
      "on",     "inner", "left", "right", "outer", "join", "set", "update", "insert", "values",
      "drop",   "table", "order", "group", "by",   "having", "union", "in", "like", "between",
      "distinct", "top", "exists", "create", "delete"};
  if (token.kind != Token::Kind::Word) return false;
  for (const char* keyword : kKeywords) {
    if (token.Is(keyword)) return true;
  }
  return false;
}

// Never returns. Every unsupported construct ends here with the whole statement and a short reason
// in the exception text.
[[noreturn]] void Refuse(std::string_view sql, std::string_view reason) {
  throw Exception(Gbk("无法在 SQLite 上执行的 Jet 语句：") + std::string(sql) + " (" +
                  std::string(reason) + ")");
}

Tokens Tokenize(std::string_view sql) {
  Tokens tokens;
  size_t i = 0;
  // Bytes of 0x80 and above count as word bytes, so multibyte names written without brackets stay
  // a single Word token.
  auto isWordByte = [](unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; };
  while (i < sql.size()) {
    const unsigned char c = sql[i];
    if (std::isspace(c)) {
      ++i;
    } else if (std::isdigit(c)) {
      size_t end = i;
      while (end < sql.size() && (std::isdigit(static_cast<unsigned char>(sql[end])) ||
                                  sql[end] == '.'))
        ++end;
      tokens.push_back({Token::Kind::Number, std::string(sql.substr(i, end - i))});
      i = end;
    } else if (isWordByte(c)) {
      size_t end = i;
      while (end < sql.size() && isWordByte(static_cast<unsigned char>(sql[end]))) ++end;
      tokens.push_back({Token::Kind::Word, std::string(sql.substr(i, end - i))});
      i = end;
    } else if (c == '[') {
      // Brackets do not nest: the first ']' closes the name, and the token keeps both brackets.
      const size_t close = sql.find(']', i);
      if (close == std::string_view::npos) Refuse(sql, "unclosed [");
      tokens.push_back({Token::Kind::Bracketed, std::string(sql.substr(i, close + 1 - i))});
      i = close + 1;
    } else if (c == '\'') {
      size_t end = i + 1;
      for (;;) {
        end = sql.find('\'', end);
        if (end == std::string_view::npos) Refuse(sql, "unclosed quote");
        // A doubled quote continues the literal, so 'it''s' is one String token of seven
        // characters.
        if (end + 1 < sql.size() && sql[end + 1] == '\'') {
          end += 2;
          continue;
        }
        break;
      }
      tokens.push_back({Token::Kind::String, std::string(sql.substr(i, end + 1 - i))});
      i = end + 1;
    } else {
      // The two-character operators come first so that "<=" is not read as "<" followed by "=".
      static const char* const kSymbols[] = {"<>", "<=", ">=", "=", "<", ">", ",",
                                             "(",  ")",  ".",  "*", "+", "-"};
      bool matched = false;
      for (const char* symbol : kSymbols) {
        if (sql.substr(i).starts_with(symbol)) {
          tokens.push_back({Token::Kind::Symbol, symbol});
          i += std::string_view(symbol).size();
          matched = true;
          break;
        }
      }
      // "/", "&", "#", double quotes, ";" ... mean something else in SQLite
      // or are not used by the engine.
      if (!matched) Refuse(sql, std::string("character '") + static_cast<char>(c) + "'");
    }
  }
  return tokens;
}

// SQL text of tokens, spaced as hand-written SQL is: blanks only between
// words and around "*", never where two signs would make a comment.
std::string Join(const Tokens& tokens) {
  auto wordy = [](const Token& t) { return t.kind != Token::Kind::Symbol; };
  std::string out;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (i > 0) {
      const Token& prev = tokens[i - 1];
      // For example, a . b = 1 joins as a.b=1, while ")" before a word gets a space, giving (x) IS
      // NULL. Two minus signs in a row are separated so they cannot start a SQLite comment.
      const bool space = (wordy(prev) && wordy(t)) || (prev.IsSymbol(")") && wordy(t)) ||
                         (t.IsSymbol("(") && IsKeyword(prev)) ||
                         (t.IsSymbol("*") && wordy(prev)) || (prev.IsSymbol("*") && wordy(t)) ||
                         (t.IsSymbol("-") && (prev.IsSymbol("-") || prev.IsSymbol("+")));
      if (space) out += ' ';
    }
    out += t.text;
  }
  return out;
}

// A condition in parentheses of its own, ready to be joined with AND.
std::string Parenthesised(const Tokens& condition) {
  // The condition must not be empty, because front() is read. "(a) OR (b)" is wrapped again: its
  // first "(" closes at index 2, not at the last token, so it becomes "((a) OR (b))".
  int depth = 0;
  size_t close = 0;
  for (size_t i = 0; i < condition.size(); ++i) {
    if (condition[i].IsSymbol("(")) ++depth;
    if (condition[i].IsSymbol(")") && --depth == 0) {
      close = i;
      break;
    }
  }
  const bool wrapped = condition.front().IsSymbol("(") && close + 1 == condition.size();
  return wrapped ? Join(condition) : "(" + Join(condition) + ")";
}

// One table of a FROM clause and the name it is known by.
struct Source {
  // For a derived table, table is the single base table of its SELECT, or is empty when that
  // SELECT joins several tables.
  std::string table;    // the base table (of a derived table: the table it selects from)
  std::string alias;    // empty: the table's own name
  std::string text;     // SQLite text of the source, alias included
};

struct JoinStep {
  std::string kind;  // empty for the first source, else "INNER JOIN" or "LEFT JOIN"
  Source source;
  // Stored raw because a condition may name sources that are parsed after it. It is translated in
  // FromText or Update once the scope is complete.
  Tokens on;  // Jet condition, translated once every alias is known
};

class Translator {
 public:
  Translator(std::string_view sql, Tokens tokens, const SqlSchema& schema)
      : sql_(sql), tokens_(std::move(tokens)), schema_(schema) {}

  // Only Select can return two statements; every other kind returns exactly one.
  std::vector<std::string> Statement() {
    if (AtKeyword("drop")) return {DropTable()};
    if (AtKeyword("update")) return {Update()};
    if (AtKeyword("insert")) return {InsertSelect()};
    if (AtKeyword("select")) return Select();
    Refuse(sql_, "statement kind");
  }

  // Accepts nothing but "SELECT * FROM name" and returns the name as written, brackets included.
  std::string SelectAllTable() {
    Expect("select");
    ExpectSymbol("*");
    Expect("from");
    const std::string table = ExpectName();
    ExpectEnd();
    return table;
  }

 private:
  // --- Token cursor ---
  bool AtEnd() const { return pos_ >= tokens_.size(); }
  const Token& Peek() const {
    // A Symbol with empty text matches no keyword and no symbol, so the checks past the end simply
    // fail.
    static const Token kEnd{Token::Kind::Symbol, ""};
    return AtEnd() ? kEnd : tokens_[pos_];
  }
  bool AtKeyword(std::string_view word) const { return Peek().Is(word); }
  bool Accept(std::string_view word) {
    if (!AtKeyword(word)) return false;
    ++pos_;
    return true;
  }
  bool AcceptSymbol(std::string_view symbol) {
    if (!Peek().IsSymbol(symbol)) return false;
    ++pos_;
    return true;
  }
  void Expect(std::string_view word) {
    if (!Accept(word)) Refuse(sql_, "expected " + std::string(word));
  }
  void ExpectSymbol(std::string_view symbol) {
    if (!AcceptSymbol(symbol)) Refuse(sql_, "expected " + std::string(symbol));
  }
  void ExpectEnd() {
    if (!AtEnd()) Refuse(sql_, "unexpected " + Peek().text);
  }
  std::string ExpectName() {
    if (!Peek().IsName() || IsKeyword(Peek())) Refuse(sql_, "expected a name");
    return tokens_[pos_++].text;
  }
  // Tokens up to (not including) a stop word or an unmatched ")" or a
  // top-level "," when commaStops.
  Tokens Collect(std::initializer_list<std::string_view> stopWords, bool commaStops = false) {
    Tokens out;
    int depth = 0;
    while (!AtEnd()) {
      const Token& t = Peek();
      if (depth == 0) {
        bool stop = t.IsSymbol(")") || (commaStops && t.IsSymbol(","));
        for (std::string_view word : stopWords) stop = stop || t.Is(word);
        if (stop) break;
      }
      if (t.IsSymbol("(")) ++depth;
      if (t.IsSymbol(")")) --depth;
      out.push_back(t);
      ++pos_;
    }
    return out;
  }

  // --- Statements ---
  std::string DropTable() {
    Expect("drop");
    Expect("table");
    const std::string table = ExpectName();
    ExpectEnd();
    return "DROP TABLE " + table;
  }

  // Items and WHERE are collected first and translated only after FromClause, so that
  // CaselessComparisons and CreateTableFor can resolve columns through the aliases.
  std::vector<std::string> Select() {
    Expect("select");
    std::vector<Tokens> items;
    do {
      items.push_back(Collect({"into", "from"}, true));
    } while (AcceptSymbol(","));
    std::string into;
    if (Accept("into")) into = ExpectName();
    Expect("from");
    const std::vector<std::vector<JoinStep>> from = FromClause();
    Tokens where;
    if (Accept("where")) where = Collect({});
    ExpectEnd();

    std::vector<std::string> itemTexts;
    for (const Tokens& item : items) itemTexts.push_back(Join(Expression(item)));
    std::string select = "SELECT " + JoinList(itemTexts) + " FROM " + FromText(from);
    if (!where.empty()) select += " WHERE " + Join(Expression(where));
    if (into.empty()) return {select};

    std::vector<std::string> statements{CreateTableFor(into, items)};
    // "SELECT ... INTO t ... WHERE 1=0" creates the table and skips the INSERT, since no row could
    // match.
    if (!IsAlwaysFalse(where)) statements.push_back("INSERT INTO " + into + " " + select);
    return statements;
  }

  // Jet's "UPDATE a INNER JOIN b ON a.k=b.k SET a.x=b.y" becomes "UPDATE a SET x=b.y FROM b WHERE
  // (a.k=b.k ...)", with NOCASE added when the key may be text. The qualifier is dropped from each
  // SET column.
  std::string Update() {
    Expect("update");
    std::vector<JoinStep> steps;
    JoinInto(steps);
    Expect("set");
    struct Assignment {
      std::string qualifier;
      std::string column;
      Tokens value;
    };
    std::vector<Assignment> assignments;
    do {
      Assignment a;
      std::string first = ExpectName();
      if (AcceptSymbol(".")) {
        a.qualifier = first;
        a.column = ExpectName();
      } else {
        a.column = first;
      }
      ExpectSymbol("=");
      // A value ends at WHERE or at a top-level comma, which starts the next assignment.
      a.value = Collect({"where"}, true);
      assignments.push_back(std::move(a));
    } while (AcceptSymbol(","));
    Tokens where;
    if (Accept("where")) where = Collect({});
    ExpectEnd();

    // The table the assignments name is the one updated; every other table
    // of the join, inner joins only, becomes the FROM list, and the join
    // conditions move into the WHERE clause.
    const std::string targetName =
        assignments.front().qualifier.empty() ? "" : UnBracket(assignments.front().qualifier);
    size_t target = steps.size();
    for (size_t i = 0; i < steps.size(); ++i) {
      const Source& s = steps[i].source;
      const std::string known = s.alias.empty() ? s.table : s.alias;
      // An unqualified SET is accepted only when there is a single source. A qualifier matches a
      // source's alias, or its table name when it has no alias, and the last match wins.
      if (targetName.empty() ? steps.size() == 1 : SameTextAscii(known, targetName)) target = i;
    }
    // A derived table's text differs from SourceText of its fields, so a derived table cannot be
    // the updated table.
    if (target == steps.size() || steps[target].source.text != SourceText(steps[target].source))
      Refuse(sql_, "updated table");
    for (const Assignment& a : assignments) {
      // Every assignment must name the same table as the first one, compared without brackets.
      if (!SameTextAscii(UnBracket(a.qualifier), targetName)) Refuse(sql_, "mixed SET targets");
    }
    std::vector<std::string> sets;
    for (const Assignment& a : assignments) sets.push_back(a.column + "=" + Join(Expression(a.value)));
    std::vector<std::string> others;
    std::vector<std::string> conditions;
    for (size_t i = 0; i < steps.size(); ++i) {
      // Outer joins are refused because moving a LEFT JOIN condition into WHERE would drop the
      // unmatched rows.
      if (!steps[i].kind.empty() && steps[i].kind != "INNER JOIN") Refuse(sql_, "outer join");
      if (i != target) others.push_back(steps[i].source.text);
      if (!steps[i].on.empty()) conditions.push_back(Parenthesised(Expression(steps[i].on)));
    }
    if (!where.empty()) conditions.push_back(Parenthesised(Expression(where)));
    std::string out = "UPDATE " + steps[target].source.text + " SET " + JoinList(sets);
    if (!others.empty()) out += " FROM " + JoinList(others);
    if (!conditions.empty()) out += " WHERE " + JoinList(conditions, " AND ");
    return out;
  }

  std::string InsertSelect() {
    Expect("insert");
    Expect("into");
    const std::string table = ExpectName();
    ExpectSymbol("(");
    std::vector<std::string> columns;
    do {
      columns.push_back(ExpectName());
    } while (AcceptSymbol(","));
    ExpectSymbol(")");
    if (!AtKeyword("select")) Refuse(sql_, "INSERT without SELECT");
    // The remaining tokens go to a new Translator so that the SELECT gets its own scope. Its own
    // ExpectEnd checks that nothing follows.
    Translator rest(sql_, Tokens(tokens_.begin() + pos_, tokens_.end()), schema_);
    const std::vector<std::string> select = rest.Select();
    // A SELECT INTO would produce two statements, which an INSERT cannot use.
    if (select.size() != 1) Refuse(sql_, "INSERT from SELECT INTO");
    return "INSERT INTO " + table + "(" + JoinList(columns) + ") " + select.front();
  }

  // --- FROM clauses ---
  std::vector<std::vector<JoinStep>> FromClause() {
    // Comma-separated parts each form their own join chain, but all of them add to the same
    // scope_.
    std::vector<std::vector<JoinStep>> parts;
    do {
      parts.emplace_back();
      JoinInto(parts.back());
    } while (AcceptSymbol(","));
    return parts;
  }

  // A left-deep chain of joins; a parenthesised join on the left is the
  // same chain, so it is flattened.
  void JoinInto(std::vector<JoinStep>& steps) {
    if (AtNestedJoin()) {
      if (!steps.empty()) Refuse(sql_, "nested join on the right");
      ++pos_;
      JoinInto(steps);
      ExpectSymbol(")");
    } else {
      steps.push_back({"", ParseSource(), {}});
    }
    for (;;) {
      std::string kind;
      if (Accept("inner")) {
        kind = "INNER JOIN";
      } else if (Accept("left")) {
        Accept("outer");
        kind = "LEFT JOIN";
      } else if (AtKeyword("right") || AtKeyword("join")) {
        Refuse(sql_, "join kind");
      } else {
        return;
      }
      Expect("join");
      if (AtNestedJoin()) Refuse(sql_, "nested join on the right");
      Source source = ParseSource();
      Expect("on");
      // The condition stops at the next join keyword, WHERE, SET, a top-level comma, or the ")"
      // that closes an enclosing nested join.
      Tokens on = Collect({"inner", "left", "right", "join", "where", "set"}, true);
      if (on.empty()) Refuse(sql_, "empty join condition");
      steps.push_back({kind, std::move(source), std::move(on)});
    }
  }

  // "(" opening a join rather than a derived table.
  bool AtNestedJoin() const {
    // "(" followed by SELECT opens a derived table, and any other "(" opens a nested join.
    return Peek().IsSymbol("(") && !(pos_ + 1 < tokens_.size() && tokens_[pos_ + 1].Is("select"));
  }

  Source ParseSource() {
    Source s;
    if (AcceptSymbol("(")) {
      const size_t start = pos_;
      Collect({});
      // The tokens up to the unmatched ")" are copied for the sub-translator, while this cursor
      // has already moved past them.
      Tokens inner(tokens_.begin() + start, tokens_.begin() + pos_);
      ExpectSymbol(")");
      Translator sub(sql_, inner, schema_);
      const std::vector<std::string> select = sub.Select();
      if (select.size() != 1) Refuse(sql_, "SELECT INTO as a source");
      s.table = sub.SingleTable();
      Accept("as");
      // A derived table must have an alias, with or without AS, because the alias is its only name
      // in the scope.
      s.alias = ExpectName();
      s.text = "(" + select.front() + ") AS " + s.alias;
      AddToScope(s);
      return s;
    }
    s.table = ExpectName();
    const bool as = Accept("as");
    // Without AS, a following name that is not a keyword is taken as the alias, as in "Orders o
    // WHERE".
    if (as || (Peek().IsName() && !IsKeyword(Peek()))) s.alias = ExpectName();
    s.text = SourceText(s);
    AddToScope(s);
    return s;
  }

  static std::string SourceText(const Source& s) {
    return s.alias.empty() ? s.table : s.table + " AS " + s.alias;
  }

  std::string FromText(const std::vector<std::vector<JoinStep>>& parts) {
    std::vector<std::string> texts;
    for (const auto& steps : parts) {
      std::string text;
      for (const JoinStep& step : steps) {
        if (step.kind.empty()) {
          text += step.source.text;
        } else {
          // ON conditions are translated here, after every part of the FROM clause is in scope.
          text += " " + step.kind + " " + step.source.text + " ON " + Join(Expression(step.on));
        }
      }
      texts.push_back(text);
    }
    return JoinList(texts);
  }

  // The base table of a SELECT over one table, for the scope of a derived
  // table; empty otherwise.
  std::string SingleTable() const {
    // Read after sub.Select() has run, when scope_ holds exactly the sources of that SELECT.
    return scope_.size() == 1 ? scope_.front().table : std::string();
  }

  // --- Expressions ---
  Tokens Expression(const Tokens& in) {
    Tokens out;
    for (size_t i = 0; i < in.size(); ++i) {
      const Token& t = in[i];
      const bool call = i + 1 < in.size() && in[i + 1].IsSymbol("(");
      // Only isnull and iif calls are allowed. iif passes through unchanged, and any other name
      // followed by "(" is refused.
      if (t.kind == Token::Kind::Word && call && !IsKeyword(t)) {
        if (t.Is("isnull")) {
          // isnull(x) -> ((x) IS NULL)
          const size_t close = MatchingParen(in, i + 1);
          // isnull(a.x) is rewritten to ((a.x) IS NULL), and its argument is translated
          // recursively first.
          Tokens inner = Expression(Tokens(in.begin() + i + 2, in.begin() + close));
          out.push_back({Token::Kind::Symbol, "("});
          out.push_back({Token::Kind::Symbol, "("});
          out.insert(out.end(), inner.begin(), inner.end());
          out.push_back({Token::Kind::Symbol, ")"});
          out.push_back({Token::Kind::Word, "IS"});
          out.push_back({Token::Kind::Word, "NULL"});
          out.push_back({Token::Kind::Symbol, ")"});
          i = close;
          continue;
        }
        if (!t.Is("iif")) Refuse(sql_, "function " + t.text);
      } else if (IsKeyword(t) && !(t.Is("and") || t.Is("or") || t.Is("not") || t.Is("is") ||
                                   t.Is("null") || t.Is("as"))) {
        Refuse(sql_, "keyword " + t.text + " in an expression");
      }
      out.push_back(t);
    }
    return CaselessComparisons(out);
  }

  size_t MatchingParen(const Tokens& tokens, size_t open) const {
    int depth = 0;
    for (size_t i = open; i < tokens.size(); ++i) {
      if (tokens[i].IsSymbol("(")) ++depth;
      if (tokens[i].IsSymbol(")") && --depth == 0) return i;
    }
    Refuse(sql_, "unbalanced parentheses");
  }

  // Jet compares text without case: a comparison that may meet text gets
  // NOCASE, whatever collation its columns were declared with. Numbers
  // compare as numbers under any collation, so only integer and real
  // columns are left as they are (their indexes stay usable).
  Tokens CaselessComparisons(const Tokens& in) {
    static const char* const kComparisons[] = {"=", "<>", "<", ">", "<=", ">="};
    Tokens out;
    for (size_t i = 0; i < in.size(); ++i) {
      out.push_back(in[i]);
      bool comparison = false;
      for (const char* op : kComparisons) comparison = comparison || in[i].IsSymbol(op);
      if (!comparison) continue;
      const size_t leftLength = OperandLengthBefore(in, i);
      const size_t rightLength = OperandLengthAfter(in, i + 1);
      if (leftLength == 0 || rightLength == 0) continue;
      const bool text = MayBeText(in, i - leftLength, leftLength) ||
                        MayBeText(in, i + 1, rightLength);
      // The right operand is copied now and skipped, so that COLLATE follows the whole operand and
      // the operand is not scanned again.
      out.insert(out.end(), in.begin() + i + 1, in.begin() + i + 1 + rightLength);
      i += rightLength;
      if (text) {
        out.push_back({Token::Kind::Word, "COLLATE"});
        out.push_back({Token::Kind::Word, "NOCASE"});
      }
    }
    return out;
  }

  // Length of a column reference or literal ending just before index end.
  static size_t OperandLengthBefore(const Tokens& in, size_t end) {
    if (end == 0) return 0;
    const Token& last = in[end - 1];
    if (last.kind == Token::Kind::Number || last.kind == Token::Kind::String) return 1;
    if (!last.IsName() || IsKeyword(last)) return 0;
    // t.col is three tokens. Anything else ending in ")" or an operator gives 0, which means the
    // operand is not simple.
    if (end >= 3 && in[end - 2].IsSymbol(".") && in[end - 3].IsName()) return 3;
    return 1;
  }
  static size_t OperandLengthAfter(const Tokens& in, size_t start) {
    if (start >= in.size()) return 0;
    const Token& first = in[start];
    if (first.kind == Token::Kind::Number || first.kind == Token::Kind::String) return 1;
    if (!first.IsName() || IsKeyword(first)) return 0;
    if (start + 2 < in.size() && in[start + 1].IsSymbol(".") && in[start + 2].IsName()) return 3;
    if (start + 1 < in.size() && in[start + 1].IsSymbol("(")) return 0;  // a function call
    return 1;
  }

  // String literals and unknown columns count as text. A declared type of VARCHAR(20) or
  // DECIMAL(10,2) counts as text, while INTEGER or DOUBLE does not.
  bool MayBeText(const Tokens& in, size_t start, size_t length) const {
    if (in[start].kind == Token::Kind::String) return true;
    if (in[start].kind == Token::Kind::Number) return false;
    const std::string qualifier = length == 3 ? in[start].Name() : std::string();
    const std::optional<SqlColumn> column = FindColumn(qualifier, in[start + length - 1].Name());
    if (!column) return true;
    const SqlAffinity affinity = AffinityOf(column->declaredType);
    return affinity != SqlAffinity::Integer && affinity != SqlAffinity::Real;
  }

  std::optional<SqlColumn> FindColumn(const std::string& qualifier, const std::string& name) const {
    for (const ScopeEntry& entry : scope_) {
      // An unqualified name searches every source in FROM order, and the first table whose columns
      // include it wins.
      if (!qualifier.empty() && !SameTextAscii(qualifier, entry.name)) continue;
      const auto columns = schema_.Columns(entry.table);
      if (!columns) continue;
      for (const SqlColumn& column : *columns) {
        if (SameTextAscii(column.name, name)) return column;
      }
    }
    return std::nullopt;
  }

  // --- SELECT ... INTO ---
  // The new table's columns keep the declared types of the columns they
  // come from; a constant with a decimal point makes a REAL column.
  std::string CreateTableFor(const std::string& table, const std::vector<Tokens>& items) {
    std::vector<std::string> columns;
    for (const Tokens& item : items) {
      size_t length = item.size();
      std::string name;
      if (length >= 2 && item[length - 2].Is("as")) {
        name = item[length - 1].text;
        length -= 2;
      }
      std::string type;
      if (length == 1 && item[0].kind == Token::Kind::Number) {
        type = item[0].text.find('.') == std::string::npos ? "INTEGER" : "REAL";
      } else if ((length == 1 || length == 3) && OperandLengthAfter(item, 0) == length) {
        const std::string qualifier = length == 3 ? item[0].Name() : std::string();
        const auto column = FindColumn(qualifier, item[length - 1].Name());
        if (!column) Refuse(sql_, "no column " + Join(Tokens(item.begin(), item.begin() + length)));
        type = column->declaredType;
        if (name.empty()) name = item[length - 1].text;
      } else {
        Refuse(sql_, "SELECT INTO of an expression");
      }
      if (name.empty()) Refuse(sql_, "SELECT INTO column without a name");
      // A source column without a declared type yields a column with only its name.
      columns.push_back(type.empty() ? name : name + " " + type);
    }
    return "CREATE TABLE " + table + " (" + JoinList(columns) + ")";
  }

  // A WHERE clause with "1=0" (or another false constant comparison) among
  // its top-level AND terms: the new table stays empty.
  static bool IsAlwaysFalse(const Tokens& where) {
    int depth = 0;
    for (const Token& t : where) {
      if (t.IsSymbol("(")) ++depth;
      if (t.IsSymbol(")")) --depth;
      if (depth == 0 && t.Is("or")) return false;
    }
    for (size_t i = 0; i + 2 < where.size(); ++i) {
      const bool termStart = i == 0 || where[i - 1].Is("and");
      const bool termEnd = i + 3 == where.size() || where[i + 3].Is("and");
      if (termStart && termEnd && where[i].kind == Token::Kind::Number &&
          where[i + 1].IsSymbol("=") && where[i + 2].kind == Token::Kind::Number &&
          where[i].text != where[i + 2].text)
        return true;
    }
    return false;
  }

  static std::string UnBracket(const std::string& name) {
    return name.size() >= 2 && name.front() == '[' ? name.substr(1, name.size() - 2) : name;
  }

  // The default separator has no space, so lists read id,name.
  static std::string JoinList(const std::vector<std::string>& parts,
                              std::string_view separator = ",") {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
      if (i > 0) out += separator;
      out += parts[i];
    }
    return out;
  }

  // Aliases become known while the FROM clause is parsed; expressions are
  // translated after it.
  struct ScopeEntry {
    std::string name;   // alias, or the table's own name
    std::string table;  // base table for column types
  };
  void AddToScope(const Source& s) {
    scope_.push_back({UnBracket(s.alias.empty() ? s.table : s.alias), UnBracket(s.table)});
  }

  std::string_view sql_;
  Tokens tokens_;
  const SqlSchema& schema_;
  size_t pos_ = 0;
  std::vector<ScopeEntry> scope_;
};

}  // namespace

SqlAffinity AffinityOf(std::string_view declaredType) {
  // The checks run in this order: BIGINT gives Integer, VARCHAR(10) gives Text, an empty type
  // gives Blob, DOUBLE gives Real, and DECIMAL(10,2) gives Numeric.
  const std::string type = UpperAscii(declaredType);
  if (type.find("INT") != std::string::npos) return SqlAffinity::Integer;
  if (type.find("CHAR") != std::string::npos || type.find("CLOB") != std::string::npos ||
      type.find("TEXT") != std::string::npos)
    return SqlAffinity::Text;
  if (type.empty() || type.find("BLOB") != std::string::npos) return SqlAffinity::Blob;
  if (type.find("REAL") != std::string::npos || type.find("FLOA") != std::string::npos ||
      type.find("DOUB") != std::string::npos)
    return SqlAffinity::Real;
  return SqlAffinity::Numeric;
}

std::vector<std::string> TranslateJetSql(std::string_view jetSql, const SqlSchema& schema) {
  // The whole text is tokenised before parsing, so an unsupported character is refused before any
  // statement kind is checked.
  Translator translator(jetSql, Tokenize(jetSql), schema);
  return translator.Statement();
}

std::string TableOfSelectAll(std::string_view jetSql) {
  // The table name is all that is needed here, so a schema that knows no table is enough.
  class NoSchema : public SqlSchema {
    std::optional<std::vector<SqlColumn>> Columns(std::string_view) const override { return {}; }
  } none;
  Translator translator(jetSql, Tokenize(jetSql), none);
  return translator.SelectAllTable();
}

}  // namespace xxj
