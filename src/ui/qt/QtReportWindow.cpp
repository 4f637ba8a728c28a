/*
 * Shows the GBK report read-only in a dialog of its own, converted to Qt text, with one 确定 button
 * that accepts the dialog. The window is centred on each show.
 */
#include "ui/qt/QtReportWindow.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "support/base/TextEncoding.h"
#include "ui/qt/QtText.h"
#include "ui/qt/WindowPlacement.h"

namespace xxj {

QtReportWindow::QtReportWindow(const std::string& title, const std::string& gbkText,
                               QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(QStringFromGbk(title));
  setFont(SongtiFont(12));
  // resize rather than setFixedSize, so the user can still enlarge the window to read the report.
  resize(640, 420);
  auto* layout = new QVBoxLayout(this);
  textView_ = new QPlainTextEdit(QStringFromGbk(gbkText), this);
  textView_->setReadOnly(true);
  // Each report line stays on one row; long lines scroll sideways instead of breaking.
  textView_->setLineWrapMode(QPlainTextEdit::NoWrap);
  layout->addWidget(textView_);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(QStringFromGbk(Gbk("确定")), QDialogButtonBox::AcceptRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
}

void QtReportWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  CenterOnScreen(*this);
}

}  // namespace xxj
