#pragma once
// The lines of a registry file in the text format a Wine prefix keeps them
// in: key lines "[Software\\Velmora] 1700000000" and value lines
// "\"ExePath\"=\"C:\\...\"", decoded to UTF-16 names as the prefix reads them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xxj {

using WineName = std::u16string;
// A key path as its components, without separators.
using WineKeyPath = std::vector<WineName>;

// Names compare without regard to ASCII case, as the prefix looks keys up.
bool SameWineName(const WineName& a, const WineName& b);

// Splits a decoded key path at "\", dropping empty components.
WineKeyPath SplitWineKeyPath(const WineName& path);

// 0: unrelated; 1: candidate is key; 2: candidate lies below key.
int WineKeyRelation(const WineKeyPath& candidate, const WineKeyPath& key);

// The path a key line names; nullopt for a malformed one.
std::optional<WineKeyPath> ParseWineKeyLine(std::string_view line);

// True only when a key line surely names a key that is neither path nor
// below it, judged on the raw line without decoding it. Most lines of a
// registry file are skipped this way; any escape or non-ASCII byte leaves the
// decision to the full parse.
bool SurelyUnrelatedKeyLine(std::string_view line, const WineKeyPath& path);

struct WineValue {
  WineName name;                 // empty for the default value "@"
  std::optional<WineName> text;  // set for string values
};

// A value line: "name"=data or @=data. Only text data is decoded; other
// types are kept as present without text. nullopt for a malformed line.
std::optional<WineValue> ParseWineValueLine(std::string_view line);

}  // namespace xxj
