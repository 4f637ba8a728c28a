#pragma once
// Text on a terminal: the system's GBK turned into UTF-8, and the width of a
// text in terminal columns, where a Chinese character takes two.

#include <string>
#include <string_view>

namespace xxj {

// Terminal columns of a UTF-8 text: two for East Asian wide characters, none
// for control characters, one for the rest.
int DisplayWidth(std::string_view utf8);

// The text cut at whole characters so that it takes at most columns.
std::string FitToWidth(std::string_view utf8, int columns);

// Line breaks of the system (CR LF, lone CR) as LF, for printing.
std::string PrintableLines(std::string_view utf8);

}  // namespace xxj
