#pragma once
// The installer's front end on a terminal: message boxes, the progress
// window as a line, the selection dialog as a list with a question, and the
// report printed where a desktop would open it.

#include <iosfwd>

#include "app/UFrmMain.h"
#include "app/ufrmXXJUnzip.h"
#include "support/services/UserInterface.h"
#include "ui/console/ConsoleDialog.h"
#include "ui/console/ConsoleProgress.h"

namespace xxj {

struct ConsoleSettings {
  // Output is a terminal: the progress line rewrites itself.
  bool terminal = false;
  int columns = 80;
  // Nothing is asked: the selection is accepted, every box takes its
  // default result.
  bool unattended = false;
};

class ConsoleUserInterface : public UserInterface, public TfrmmainView, public TfrmXXJUnzipView {
 public:
  ConsoleUserInterface(std::istream& in, std::ostream& out, const ConsoleSettings& settings);

  // Draws window's progress and shows its selection dialog.
  void Attach(Tfrmmain& window);

  // UserInterface
  TextExtent MeasureDialogText(const std::string& gbkText) override;
  int ShowDialog(const MessageDialogModel& model) override;
  void ProcessMessages() override {}
  void HandleImportProgress(uint32_t wParam, const char* text) override;
  // Prints the document (the run's report, GBK) as UTF-8.
  bool OpenDocument(Machine& machine, const std::string& path) override;

  // TfrmmainView
  void Repaint() override;

  // TfrmXXJUnzipView: the package list with check marks, the remark, and
  // "开始导入？[Y/n]".
  int ShowModal(TfrmXXJUnzip& dialog) override;

 private:
  ConsoleStreams streams_;
  ConsoleProgress progress_;
  Tfrmmain* window_ = nullptr;
};

}  // namespace xxj
