/*
 * Converts rows to and from nested-row text, where each row is a brace group "{v1||v2||...}" whose
 * values follow the field order of a structure "{F1||F2||...}". EncodeRows joins one group per row
 * with nothing between them. DecodeRows cuts the text after each "}", maps the structure's fields
 * to property slots once, and sets each slot from the piece at the same position.
 */
#include "quota/NestedRowText.h"

#include <vector>

#include "support/base/Errors.h"
#include "support/base/TextRoutines.h"

namespace xxj {

namespace {

// The pieces of text between "||" separators, empty ones included.
std::vector<std::string_view> SplitValues(std::string_view text) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (;;) {
    // A trailing "||" yields a final empty piece, so "a||" splits into "a" and "".
    const size_t at = FindInGbk(text, "||", start);
    if (at == std::string_view::npos) break;
    pieces.push_back(text.substr(start, at - start));
    start = at + 2;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

std::string_view WithoutBraces(std::string_view text) {
  // Drops the first and last character without checking that they are braces; text shorter than
  // two characters gives an empty view.
  return text.size() < 2 ? std::string_view() : text.substr(1, text.size() - 2);
}

// The field names of a structure "{F1||F2||...}", empty names dropped.
std::vector<std::string> StructureFields(std::string_view structure) {
  std::vector<std::string> fields;
  SplitText(WithoutBraces(structure), "||", fields, false);
  return fields;
}

struct FieldSlot {
  int index;  // property index, -1 when the row class lacks the field
  TPropTypeKind kind;
};

std::vector<FieldSlot> PlanFields(const TBaseDek& row, std::string_view structure) {
  std::vector<FieldSlot> slots;
  for (const std::string& field : StructureFields(structure)) {
    // Fields the row class lacks keep index -1 rather than being dropped, so later values still
    // line up with their fields by position.
    const int index = row.PropIndex(row.ColumnToProp(field));
    slots.push_back({index, index >= 0 ? row.PropKind(index) : ptkUnknown});
  }
  return slots;
}

Variant FieldValue(std::string_view text, TPropTypeKind kind) {
  switch (kind) {
    case ptkInteger:
    case ptkInt64: {
      int32_t value = 0;
      return Variant(TryParseInt(text, value) ? value : 0);
    }
    case ptkFloat: {
      double value = 0;
      return Variant(TryParseFloat(text, value) ? value : 0.0);
    }
    case ptkString:
    case ptkWString:
      return Variant(std::string(text));
    case ptkBoolean:
      // Only exactly "1" reads as true, matching how EncodeWithFields writes booleans.
      return Variant(text == "1");
    default:
      // Any other kind aborts the whole decode, and rows already added stay in the list.
      throw Exception("unknow TPropTypeKind type");
  }
}

void ApplyGroup(TBaseDek& row, std::string_view group, const std::vector<FieldSlot>& fields) {
  std::vector<std::string_view> pieces = SplitValues(WithoutBraces(group));
  // Missing trailing values read as empty: 0, an empty text or false.
  if (pieces.size() < fields.size()) pieces.resize(fields.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].index < 0) continue;
    row.SetIndexValue(fields[i].index, FieldValue(pieces[i], fields[i].kind));
  }
}

std::string EncodeWithFields(const TBaseDek& row, const std::vector<std::string>& fields) {
  std::string group = "{";
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) group += "||";
    const std::string name = row.ColumnToProp(fields[i]);
    // The separator is already appended, so a field the row lacks still holds its position as an
    // empty value.
    if (row.PropIndex(name) < 0) continue;
    const Variant value = row.GetPropValue(name);
    if (value.GetKind() == Variant::Kind::Bool)
      group += value.AsBool() ? "1" : "0";
    else
      group += value.AsText();
  }
  return group + "}";
}

}  // namespace

std::string EncodeRow(const TBaseDek& row, std::string_view structure) {
  return EncodeWithFields(row, StructureFields(structure));
}

std::string EncodeRows(const TCustomObjList& list, std::string_view structure) {
  const std::vector<std::string> fields = StructureFields(structure);
  std::string text;
  for (const TCustomObject* row : list.List())
    text += EncodeWithFields(dynamic_cast<const TBaseDek&>(*row), fields);
  return text;
}

void DecodeRows(TCustomObjList& list, std::string_view text, std::string_view structure,
                std::string_view prefix, bool clearFirst, const TRowClass& rowClass) {
  if (clearFirst) list.Clear();
  // With a prefix, decoding starts at its first occurrence and stops at the next "}", so at most
  // one group is read; if the prefix is absent, nothing is added.
  if (!prefix.empty()) {
    const size_t at = FindInGbk(text, prefix);
    if (at == std::string_view::npos) return;
    text.remove_prefix(at);
    const size_t close = FindInGbk(text, "}");
    if (close != std::string_view::npos) text = text.substr(0, close + 1);
  }
  std::vector<FieldSlot> fields;
  bool planned = false;
  for (size_t close = FindInGbk(text, "}"); close != std::string_view::npos;
       close = FindInGbk(text, "}")) {
    std::unique_ptr<TBaseDek> row = rowClass.Create();
    // Slots are planned from the first row only, so every row rowClass creates is expected to
    // share its properties.
    if (!planned) {
      fields = PlanFields(*row, structure);
      planned = true;
    }
    ApplyGroup(*row, text.substr(0, close + 1), fields);
    list.AddObj(std::unique_ptr<TCustomObject>(row.release()));
    // Any text after the last "}" is ignored.
    text.remove_prefix(close + 1);
  }
}

}  // namespace xxj
