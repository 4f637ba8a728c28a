#pragma once
// The boundary between the system's GBK text and Qt, and the look of the
// windows' text: fonts, given in pixels at 96 dpi, and colours.

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <string>

namespace xxj {

// GBK system text as Qt shows it; CR LF line breaks become single breaks.
QString QStringFromGbk(const std::string& gbk);
// The other way, for texts read back from widgets.
std::string GbkFromQString(const QString& text);

// The layouts' font 宋体 at a pixel height; the fontconfig alias of
// InstallFontAliases puts a CJK serif font in its place.
QFont SongtiFont(int pixelSize, bool bold = false);
// The same font given in points, converted at 96 dpi as the layouts are.
QFont SongtiFontInPoints(const std::string& gbkFamily, int pointSize);

// The navy of the windows' status and hint texts.
QColor NavyText();
// Gives one colour role of a widget's palette a colour.
void SetPaletteColor(QWidget& widget, QPalette::ColorRole role, const QColor& color);

}  // namespace xxj
