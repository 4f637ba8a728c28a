#include "ui/qt/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace xxj {

void CenterOnScreen(QWidget& window) {
  const QScreen* screen = window.screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  // The frame (title bar, border) is known only once the window manager has
  // decorated the window; before that the client area is centred.
  const QRect frame = window.frameGeometry();
  const QRect available = screen->availableGeometry();
  // move() places the frame's top-left corner; the leftover pixel of an odd
  // difference goes right and down, as the platform centres windows.
  window.move(available.x() + (available.width() - frame.width()) / 2,
              available.y() + (available.height() - frame.height()) / 2);
}

}  // namespace xxj
