#pragma once
// The progress window, Tfrmmain, as a model without a toolkit: the texts,
// the bar and the status line the import drives. A front end draws it and
// is told when the window must be repainted at once.

#include <string>

namespace xxj {

// What a front end does for the progress window model.
class TfrmmainView {
 public:
  virtual ~TfrmmainView() = default;
  // Draws the model's current state at once, not at the next paint cycle.
  virtual void Repaint() = 0;
};

class Tfrmmain {
 public:
  Tfrmmain();

  // Front end that draws this window; nullptr draws nothing.
  void SetView(TfrmmainView* view) { view_ = view; }

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  const std::string& Panel1Caption() const { return panel1Caption_; }

  // Appends text to the status line (Panel1's caption), after replacing the
  // line by four blanks when reset is true; repaints at once.
  void AppendStatus(const std::string& text, bool reset);

 private:
  void RepaintNow();

  TfrmmainView* view_ = nullptr;
  std::string caption_;
  std::string panel1Caption_;
};

// The application's main window, or nullptr while none exists (tools,
// tests of an engine on its own).
Tfrmmain* MainWindow();

// Makes window the main window for the life of the object.
class ScopedMainWindow {
 public:
  explicit ScopedMainWindow(Tfrmmain& window);
  ~ScopedMainWindow();
  ScopedMainWindow(const ScopedMainWindow&) = delete;
  ScopedMainWindow& operator=(const ScopedMainWindow&) = delete;

 private:
  Tfrmmain* previous_;
};

}  // namespace xxj
