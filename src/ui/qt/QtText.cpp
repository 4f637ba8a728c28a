#include "ui/qt/QtText.h"

#include <QWidget>

#include "support/base/TextEncoding.h"

namespace xxj {

QString QStringFromGbk(const std::string& gbk) {
  QString text = QString::fromStdString(Utf8FromGbk(gbk));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}

std::string GbkFromQString(const QString& text) {
  return GbkFromUtf8(text.toStdString());
}

QFont SongtiFont(int pixelSize, bool bold) {
  QFont font(QStringLiteral("宋体"));
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

QFont SongtiFontInPoints(const std::string& gbkFamily, int pointSize) {
  QFont font(QStringFromGbk(gbkFamily));
  // Points to pixels at 96 dpi, rounded as the platform does (9 pt is 12 px),
  // so a box is the same size on every screen.
  font.setPixelSize((pointSize * 96 + 36) / 72);
  return font;
}

QColor NavyText() {
  return {0x00, 0x00, 0x80};
}

void SetPaletteColor(QWidget& widget, QPalette::ColorRole role, const QColor& color) {
  QPalette palette = widget.palette();
  palette.setColor(role, color);
  widget.setPalette(palette);
}

}  // namespace xxj
