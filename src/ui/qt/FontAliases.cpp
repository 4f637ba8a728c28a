#include "ui/qt/FontAliases.h"

#include <fontconfig/fontconfig.h>

#include <QFile>

namespace xxj {

bool InstallFontAliases() {
  // The alias file travels inside the executable: an installer is one file
  // that is copied around, so nothing may need to be installed beside it.
  QFile file(QStringLiteral(":/xxj/fonts.conf"));
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray xml = file.readAll();
  if (FcInit() == FcFalse) return false;
  return FcConfigParseAndLoadFromMemory(
             FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(xml.constData()), FcTrue) ==
         FcTrue;
}

}  // namespace xxj
