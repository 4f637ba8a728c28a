#pragma once
// Placement rules shared by the installer's windows: fixed client sizes in
// pixels at 96 dpi, centred on the screen.

class QWidget;

namespace xxj {

// Moves the window so that it is centred on the screen it is shown on.
void CenterOnScreen(QWidget& window);

}  // namespace xxj
