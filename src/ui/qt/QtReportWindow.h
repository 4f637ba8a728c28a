#pragma once
// The run's report in a window of its own. Desktop handlers for a ".txt"
// file take it as UTF-8 (or do not exist at all), and the report is GBK as
// the host application's users expect it on disk: shown through the shell it
// would be unreadable, so the GUI shows it itself.

#include <QDialog>
#include <string>

class QPlainTextEdit;

namespace xxj {

class QtReportWindow : public QDialog {
 public:
  // title: the report's file name; gbkText: its content.
  QtReportWindow(const std::string& title, const std::string& gbkText, QWidget* parent = nullptr);

  // The text as shown.
  QPlainTextEdit* TextView() const { return textView_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QPlainTextEdit* textView_ = nullptr;
};

}  // namespace xxj
