#include "ui/qt/QtMainWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

#include "ui/qt/QtText.h"
#include "ui/qt/WindowPlacement.h"

namespace xxj {
namespace {

// Sets a label's text only when it changed, so an unchanged label is not
// laid out and painted again on every progress message.
void SetText(QLabel& label, const QString& text) {
  if (label.text() != text) label.setText(text);
}

}  // namespace

QtMainWindow::QtMainWindow(Tfrmmain& model)
    : model_(model),
      panel1_(new QWidget(this)),
      panel1Caption_(new QLabel(panel1_)),
      lblDekName_(new QLabel(panel1_)),
      label1_(new QLabel(this)),
      pgbMain_(new QProgressBar(this)) {
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(Tfrmmain::kClientWidth, Tfrmmain::kClientHeight);

  panel1_->setObjectName(QStringLiteral("Panel1"));
  panel1_->setGeometry(0, 0, Tfrmmain::kClientWidth, kPanelHeight);
  panel1_->setFont(SongtiFont(12));
  SetPaletteColor(*panel1_, QPalette::WindowText, NavyText());
  panel1Caption_->setGeometry(panel1_->rect());
  panel1Caption_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  // The library name reads right to left but keeps its left alignment.
  lblDekName_->setObjectName(QStringLiteral("lblDekName"));
  lblDekName_->setGeometry(141, 9, 425, 17);
  lblDekName_->setLayoutDirection(Qt::RightToLeft);
  lblDekName_->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignTop);

  label1_->setObjectName(QStringLiteral("Label1"));
  label1_->setFont(SongtiFont(19, true));
  SetPaletteColor(*label1_, QPalette::WindowText, NavyText());
  label1_->setAlignment(Qt::AlignCenter);

  pgbMain_->setObjectName(QStringLiteral("pgbMain"));
  pgbMain_->setGeometry(0, Tfrmmain::kClientHeight - kBarHeight, Tfrmmain::kClientWidth,
                        kBarHeight);
  pgbMain_->setRange(0, Tfrmmain::kProgressMax);
  pgbMain_->setTextVisible(false);

  Draw();
}

void QtMainWindow::Draw() {
  const QString caption = QStringFromGbk(model_.Caption());
  if (windowTitle() != caption) setWindowTitle(caption);
  SetText(*panel1Caption_, QStringFromGbk(model_.Panel1Caption()));
  SetText(*lblDekName_, QStringFromGbk(model_.lblDekNameCaption()));
  lblDekName_->setVisible(model_.lblDekNameVisible());
  SetText(*label1_, QStringFromGbk(model_.Label1Caption()));
  pgbMain_->setValue(model_.pgbMainPosition());
  pgbMain_->setVisible(model_.pgbMainVisible());
  // Label1 fills what the panel and a visible bar leave.
  const int bottom = Tfrmmain::kClientHeight - (model_.pgbMainVisible() ? kBarHeight : 0);
  label1_->setGeometry(0, kPanelHeight, Tfrmmain::kClientWidth, bottom - kPanelHeight);
}

void QtMainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (centred_) return;
  centred_ = true;
  CenterOnScreen(*this);
  activateWindow();
}

void QtMainWindow::Run() {
  running_ = true;
  model_.FormActivate();
  running_ = false;
  Draw();
  if (model_.Terminated()) QCoreApplication::quit();
}

void QtMainWindow::closeEvent(QCloseEvent* event) {
  // The imports write into the user's libraries; they are never cut off
  // half-way through by closing the window.
  if (running_) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

}  // namespace xxj
