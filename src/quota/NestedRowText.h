#pragma once
// Nested detail rows: a string column may hold rows of its own as
// "{v1||v2||...}" groups, one per row, with the fields a structure
// "{F1||F2||...}" lists.

#include <string>
#include <string_view>

#include "quota/BaseDekClasses.h"

namespace xxj {

// A string column may hold rows of its own as "{v1||v2||...}" groups, one per
// row, with the fields a structure "{F1||F2||...}" lists.

// One group: the row's values for the structure's fields, in that order.
std::string EncodeRow(const TBaseDek& row, std::string_view structure);
// The groups of every row of list, in list order.
std::string EncodeRows(const TCustomObjList& list, std::string_view structure);
// Appends one row of rowClass per group of text to list. With a prefix (such
// as "{3||") only the first group starting with it is read, or nothing when
// there is none.
void DecodeRows(TCustomObjList& list, std::string_view text, std::string_view structure,
                std::string_view prefix, bool clearFirst, const TRowClass& rowClass);

}  // namespace xxj
