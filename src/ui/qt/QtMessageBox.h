#pragma once
// The installer's message box drawn with Qt: every caption, size and place
// comes from the MessageDialogModel; Qt only measures the text and draws.

#include <QDialog>
#include <string>
#include <vector>

#include "support/services/MessageDialog.h"

class QPushButton;

namespace xxj {

// Size of a message text in the message box font (宋体 9 pt), one line per
// text line, tabs expanded: what BuildMessageDialog lays the box out from.
TextExtent MeasureMessageText(const std::string& gbkText);

class QtMessageBox : public QDialog {
 public:
  explicit QtMessageBox(const MessageDialogModel& model, QWidget* parent = nullptr);

  // Shows the box modally; the result of the button that closed it, or
  // kIdCancel when it was closed otherwise.
  int Run();

  // The buttons left to right, as the model orders them.
  const std::vector<QPushButton*>& Buttons() const { return buttons_; }
  // The text as drawn, and where.
  QWidget* TextLabel() const { return textLabel_; }
  QWidget* IconLabel() const { return iconLabel_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  MessageDialogModel model_;
  std::vector<QPushButton*> buttons_;
  QWidget* textLabel_ = nullptr;
  QWidget* iconLabel_ = nullptr;
};

}  // namespace xxj
