#pragma once
// The progress window, Tfrmmain, as a model without a toolkit: the texts,
// the bar and the status line the import drives; it starts the run the
// first time it becomes active and observes it. A front end draws it and is
// told when the window must be repainted at once.

#include <cstdint>
#include <string>

#include "app/ImportRun.h"

namespace xxj {

class TfrmXXJUnzipView;

// What a front end does for the progress window model.
class TfrmmainView {
 public:
  virtual ~TfrmmainView() = default;
  // Draws the model's current state at once, not at the next paint cycle.
  virtual void Repaint() = 0;
  // Repaints at once the application's active form when that is another
  // window than this one (a box, the selection dialog).
  virtual void RepaintActiveForm() {}
  // Repaints at once the progress bar alone.
  virtual void RepaintProgressBar() { Repaint(); }
  // Handles every pending window message, so the window stays alive while
  // the import runs.
  virtual void ProcessMessages() {}
};

class Tfrmmain : public RunObserver {
 public:
  // Layout at 96 dpi that the front ends draw.
  static constexpr int kClientWidth = 583;
  static constexpr int kClientHeight = 80;
  static constexpr int kProgressMax = 100;

  Tfrmmain();

  // The run FormActivate performs; nullptr runs nothing.
  void SetRun(TImportRun* run) { run_ = run; }
  // Front end that draws this window; nullptr draws nothing.
  void SetView(TfrmmainView* view) { view_ = view; }
  // Front end that shows the selection dialog; without one the dialog is
  // accepted as listed, as in an unattended run.
  void SetSelectionView(TfrmXXJUnzipView* view) { selectionView_ = view; }

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  const std::string& Panel1Caption() const { return panel1Caption_; }
  const std::string& Label1Caption() const { return label1Caption_; }
  const std::string& lblDekNameCaption() const { return lblDekNameCaption_; }
  bool lblDekNameVisible() const { return lblDekNameVisible_; }
  int pgbMainPosition() const { return pgbMainPosition_; }
  bool pgbMainVisible() const { return pgbMainVisible_; }

  // The application's hint text; a change shows it in Label1
  // (ShowApplicationHint).
  const std::string& ApplicationHint() const { return applicationHint_; }
  void SetApplicationHint(const std::string& hint);
  void ShowApplicationHint();

  // Appends text to the status line (Panel1's caption), after replacing the
  // line by four blanks when reset is true; repaints at once.
  void AppendStatus(const std::string& text, bool reset) override;
  // The caption names the package ("正在导入：" + remark); lblDekName hides.
  void PackageStarted(const std::string& remark) override;

  // The progress message: wParam as PostProgress encodes it, text a GBK
  // text or nullptr. Moves and shows or hides the bar, splits the text at
  // "|" into Label1 and lblDekName, then lets pending messages through.
  void WMImportProgress(uint32_t wParam, const char* text);

  // The run, the first time the window becomes active: selection, import of
  // every ticked package, summary box, "temp.txt" beside the executable
  // opened for the user, removal of the temporary folder, termination.
  // Later calls do nothing.
  void FormActivate();
  // How the run ended.
  const RunOutcome& Outcome() const { return outcome_; }
  // The run asked the application to end.
  bool Terminated() const { return terminated_; }

 private:
  void RepaintNow();

  TImportRun* run_ = nullptr;
  TfrmmainView* view_ = nullptr;
  TfrmXXJUnzipView* selectionView_ = nullptr;
  std::string caption_;
  std::string panel1Caption_;
  std::string label1Caption_;
  std::string lblDekNameCaption_;
  bool lblDekNameVisible_ = false;
  int pgbMainPosition_ = 0;
  bool pgbMainVisible_ = false;
  std::string applicationHint_;
  bool activated_ = false;
  bool terminated_ = false;
  RunOutcome outcome_;
};

// Per cent of the bar for a progress message's wParam: high word × 100 /
// low word, halves to even; -1 when the low word is 0 (no position).
int ProgressPercent(uint32_t wParam);

}  // namespace xxj
