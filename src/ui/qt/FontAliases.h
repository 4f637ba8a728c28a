#pragma once
// Makes 宋体 and SimSun, the Windows fonts the windows are laid out in,
// resolve to a CJK serif font installed from Debian.

namespace xxj {

// Loads the program's fontconfig aliases into the current configuration.
// Call before the first QApplication exists, so Qt's font database is built
// with them. Returns false when the aliases could not be loaded; the windows
// then show whatever font fontconfig picks for the name.
bool InstallFontAliases();

}  // namespace xxj
