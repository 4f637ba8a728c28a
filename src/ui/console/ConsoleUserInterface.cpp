/*
 * Serves as the view of the main window and of its selection dialog. Import progress is passed to
 * the window, and the window's captions and bar are then read back into a ProgressWindowState for
 * ConsoleProgress to draw. Message boxes, opened documents and the package selection are printed
 * as text, each after Break ends any progress line being rewritten. Answers come from the input
 * stream, or are the defaults when unattended. Until Attach is called, window_ is null and
 * progress messages are dropped.
 */
#include "ui/console/ConsoleUserInterface.h"

#include <istream>
#include <ostream>

#include "platform/Machine.h"
#include "support/base/TextEncoding.h"
#include "support/base/TextRoutines.h"
#include "support/services/FileRoutines.h"
#include "ui/console/ConsoleText.h"

namespace xxj {
namespace {

// The dialog's own caption, as its window shows it.
constexpr const char* kSelectionCaption = "信息价自动导入工具";

}  // namespace

ConsoleUserInterface::ConsoleUserInterface(std::istream& in, std::ostream& out,
                                           const ConsoleSettings& settings)
    : streams_{in, out, settings.unattended}, progress_(out, settings.terminal, settings.columns) {}

void ConsoleUserInterface::Attach(Tfrmmain& window) {
  window_ = &window;
  window.SetView(this);
  window.SetSelectionView(this);
}

TextExtent ConsoleUserInterface::MeasureDialogText(const std::string& gbkText) {
  // The model's font draws a GBK byte six pixels wide and a line twelve high.
  int lines = 1, widest = 0, current = 0;
  for (const char c : gbkText) {
    if (c == '\n') {
      ++lines;
      current = 0;
    } else if (c != '\r') {
      widest = std::max(widest, ++current);
    }
  }
  return {widest * 6, lines * 12};
}

int ConsoleUserInterface::ShowDialog(const MessageDialogModel& model) {
  // Break first, so the box starts on a fresh line below the last progress.
  progress_.Break();
  return ShowConsoleDialog(model, streams_);
}

void ConsoleUserInterface::HandleImportProgress(uint32_t wParam, const char* text) {
  if (window_ == nullptr) return;
  // The window updates its own controls from the message, and Repaint then reads them back.
  window_->WMImportProgress(wParam, text);
  Repaint();
}

bool ConsoleUserInterface::OpenDocument(Machine& machine, const std::string& path) {
  std::string text;
  // When the file cannot be read, nothing is printed and the progress line is left as it is.
  if (!ReadWholeFile(machine, path, text)) return false;
  progress_.Break();
  std::ostream& out = streams_.out;
  // The report lies beside the installer: on Linux it is named by the path
  // the user knows it by, not the Windows one.
  out << "—— " << Utf8FromGbk(NameInMessages(machine, path)) << " ——\n"
      << PrintableLines(Utf8FromGbk(text));
  // The closing rule always stands on a line of its own, even when the file has no final line
  // break.
  if (!text.empty() && text.back() != '\n') out << "\n";
  out << "——\n";
  out.flush();
  return true;
}

// The whole state is copied on every repaint; ConsoleProgress itself skips output that has not
// changed.
void ConsoleUserInterface::Repaint() {
  if (window_ == nullptr) return;
  ProgressWindowState state;
  state.caption = window_->Caption();
  state.status = window_->Panel1Caption();
  state.label1 = window_->Label1Caption();
  state.dekNameVisible = window_->lblDekNameVisible();
  state.dekName = window_->lblDekNameCaption();
  state.barVisible = window_->pgbMainVisible();
  state.percent = window_->pgbMainPosition();
  progress_.Draw(state);
}

int ConsoleUserInterface::ShowModal(TfrmXXJUnzip& dialog) {
  progress_.Break();
  std::ostream& out = streams_.out;
  out << kSelectionCaption << "\n";
  // dxc_ID is shown from 1, not from 0.
  for (const TPackageRow& row : dialog.dxTLFiles)
    out << "  [" << (row.Checked() ? "✓" : " ") << "] " << row.dxc_ID + 1 << "  "
        << Utf8FromGbk(row.dxc_Name) << "\n";
  if (dialog.dxTLFiles.empty()) out << "  （没有信息价文件）\n";
  if (dialog.mmoRemarkVisible && !dialog.mmoRemark.empty()) {
    // Each line of the remark after the first is indented to stand under the heading.
    const std::string remark =
        ReplaceAll(PrintableLines(Utf8FromGbk(dialog.mmoRemark)), "\n", "\n  ");
    out << "说明：\n  " << remark << "\n";
  }
  for (;;) {
    out << "开始导入？[Y/n] ";
    // Unattended runs print "y" as if it had been typed and accept.
    if (streams_.unattended) {
      out << "y\n";
      dialog.btnOKClick();
      break;
    }
    out.flush();
    std::string answer;
    if (!std::getline(streams_.in, answer)) {
      // No one to answer: nothing is imported that no one asked for.
      out << "n\n";
      dialog.btnCancelClick();
      break;
    }
    // Case is ignored. An empty answer means yes, and any answer other than y, yes, n or no asks
    // again.
    answer = LowerAscii(TrimText(answer));
    if (answer.empty() || answer == "y" || answer == "yes") {
      dialog.btnOKClick();
      break;
    }
    if (answer == "n" || answer == "no") {
      dialog.btnCancelClick();
      break;
    }
  }
  out.flush();
  // ModalResult is the one set by the button handler just called.
  return dialog.ModalResult;
}

}  // namespace xxj
