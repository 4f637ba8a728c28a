#pragma once
// Helpers for the Qt front end's tests: one application on Qt's offscreen
// platform for the whole test program, screenshots for a person to look at,
// and answering modal windows through real input events.

#include <QString>
#include <functional>
#include <string>

class QWidget;

namespace xxj::testing {

// Saves a picture of the window's client area as <name>.png in the build's
// screenshots folder and returns the file's path.
QString SaveScreenshot(QWidget& window, const std::string& name);

// Runs action on the next modal window that is shown (a message box, the
// selection dialog), once it is visible, active and has its focus.
void WhenModalShown(std::function<void(QWidget& window)> action);

// True when every character of text has a glyph in the widget's own font,
// so no character falls back to another font or to an empty box.
bool FontHasGlyphs(const QWidget& widget, const QString& text);

}  // namespace xxj::testing
