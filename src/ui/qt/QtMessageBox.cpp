#include "ui/qt/QtMessageBox.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "support/base/TextEncoding.h"
#include "ui/qt/QtText.h"
#include "ui/qt/WindowPlacement.h"

namespace xxj {
namespace {

QFont MessageFont(const MessageDialogModel& model) {
  return SongtiFontInPoints(model.fontName, model.fontPointSize);
}

QRect RectOf(const DialogRect& r) {
  return {r.left, r.top, r.width, r.height};
}

QStyle::StandardPixmap PixmapOf(DialogIcon icon) {
  switch (icon) {
    case DialogIcon::Warning:
      return QStyle::SP_MessageBoxWarning;
    case DialogIcon::Error:
      return QStyle::SP_MessageBoxCritical;
    case DialogIcon::Question:
      return QStyle::SP_MessageBoxQuestion;
    default:
      return QStyle::SP_MessageBoxInformation;
  }
}

}  // namespace

TextExtent MeasureMessageText(const std::string& gbkText) {
  MessageDialogModel fontOnly;
  fontOnly.fontName = Gbk("宋体");
  const QFontMetrics metrics(MessageFont(fontOnly));
  const QSize size = metrics.size(Qt::TextExpandTabs, QStringFromGbk(gbkText));
  return {size.width(), size.height()};
}

QtMessageBox::QtMessageBox(const MessageDialogModel& model, QWidget* parent)
    : QDialog(parent), model_(model) {
  setWindowTitle(QStringFromGbk(model.caption));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::WindowStaysOnTopHint);
  setModal(true);
  setFont(MessageFont(model));
  setFixedSize(model.clientWidth, model.clientHeight);

  if (model.icon != DialogIcon::None) {
    auto* icon = new QLabel(this);
    const QRect bounds = RectOf(model.iconBounds);
    icon->setGeometry(bounds);
    icon->setPixmap(style()->standardIcon(PixmapOf(model.icon)).pixmap(bounds.size()));
    iconLabel_ = icon;
  }

  // A word-wrapping label of exactly the measured size: it expands tabs as
  // the measurement did, so the text breaks only at its own line breaks.
  auto* text = new QLabel(QStringFromGbk(model.text), this);
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  text->setGeometry(RectOf(model.textBounds));
  textLabel_ = text;

  for (const DialogButton& button : model.buttons) {
    auto* widget = new QPushButton(QStringFromGbk(button.caption), this);
    widget->setGeometry(RectOf(button.bounds));
    const int result = button.result;
    connect(widget, &QPushButton::clicked, this, [this, result] { done(result); });
    buttons_.push_back(widget);
  }
  for (size_t i = 1; i < model.tabOrder.size(); ++i)
    setTabOrder(buttons_[model.tabOrder[i - 1]], buttons_[model.tabOrder[i]]);
}

int QtMessageBox::Run() {
  const int result = exec();
  // Closing the window or Escape rejects the box without a button.
  return result == QDialog::Rejected ? kIdCancel : result;
}

void QtMessageBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  CenterOnScreen(*this);
  // Without a default button the focus starts at the first in tab order, the
  // button a confirmation without a choice answers with.
  int focus = model_.focusButton;
  if (focus < 0 && !model_.tabOrder.empty()) focus = model_.tabOrder.front();
  if (focus >= 0) buttons_[focus]->setFocus(Qt::OtherFocusReason);
}

}  // namespace xxj
