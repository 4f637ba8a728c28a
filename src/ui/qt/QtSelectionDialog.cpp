/*
 * Draws the TfrmXXJUnzip model at fixed 96 dpi positions and routes the user's actions back to it.
 * The rows and the remark are copied from the model, and every button calls a model handler. Start
 * calls btnOKClick and then closes; cancel and closing the window both go through reject, which
 * calls btnCancelClick. Run ignores exec's result and returns the model's ModalResult. The outer
 * height is applied at construction and again on show.
 */
#include "ui/qt/QtSelectionDialog.h"

#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include "support/services/MessageDialog.h"
#include "ui/qt/QtText.h"
#include "ui/qt/WindowPlacement.h"

namespace xxj {
namespace {

// Width of the empty row indicator and the fixed height of every row, in pixels.
constexpr int kIndicatorWidth = 12;
constexpr int kRowHeight = 18;

QPushButton* NewButton(QWidget* parent, const char* objectName, const QString& caption,
                       const QRect& bounds) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(objectName));
  button->setGeometry(bounds);
  return button;
}

}  // namespace

QtSelectionDialog::QtSelectionDialog(TfrmXXJUnzip& model, QWidget* parent)
    : QDialog(parent),
      model_(model),
      lbl1_(new QLabel(QStringLiteral("信息价自动导入"), this)),
      btnOK_(NewButton(this, "btnOK", QStringLiteral("开始导入"), {519, 28, 67, 25})),
      btnCancel_(NewButton(this, "btnCancel", QStringLiteral("取消"), {594, 28, 67, 25})),
      dxTLFiles_(new QTableWidget(this)),
      btnSelAll_(NewButton(this, "btnSelAll", QStringLiteral("全选"), {14, 268, 70, 23})),
      btnSelNo_(NewButton(this, "btnSelNo", QStringLiteral("全不选"), {89, 268, 70, 23})),
      mmoRemark_(new QPlainTextEdit(this)) {
  setWindowTitle(QStringLiteral("信息价自动导入工具"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setModal(true);
  setFont(SongtiFont(12));
  setFixedSize(TfrmXXJUnzip::kClientWidth, TfrmXXJUnzip::kClientHeight);

  lbl1_->setObjectName(QStringLiteral("lbl1"));
  QFont titleFont = SongtiFont(32, true);
  titleFont.setItalic(true);
  lbl1_->setFont(titleFont);
  SetPaletteColor(*lbl1_, QPalette::WindowText, NavyText());
  lbl1_->move(199, 16);
  lbl1_->adjustSize();

  btnOK_->setFont(SongtiFont(12, true));
  // The model sees the click before the dialog closes; the kIdOk passed to done is not what Run
  // returns.
  connect(btnOK_, &QPushButton::clicked, this, [this] {
    model_.btnOKClick();
    done(kIdOk);
  });
  connect(btnCancel_, &QPushButton::clicked, this, &QtSelectionDialog::reject);

  dxTLFiles_->setObjectName(QStringLiteral("dxTLFiles"));
  dxTLFiles_->setGeometry(4, 61, 653, 203);
  dxTLFiles_->setFrameStyle(QFrame::Box | QFrame::Plain);
  dxTLFiles_->setShowGrid(true);
  // The row indicator: a narrow empty column left of the rows.
  dxTLFiles_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  dxTLFiles_->verticalHeader()->setDefaultSectionSize(kRowHeight);
  dxTLFiles_->verticalHeader()->setFixedWidth(kIndicatorWidth);
  dxTLFiles_->setColumnCount(kColumnCount);
  dxTLFiles_->setHorizontalHeaderLabels({QStringLiteral("选择"), QStringLiteral("名称"), QString(),
                                         QString(), QStringLiteral("名称说明")});
  dxTLFiles_->horizontalHeader()->setHighlightSections(false);
  dxTLFiles_->setColumnWidth(dxc_Check, 49);
  dxTLFiles_->setColumnWidth(dxc_Name, 562);
  // Path, ID and dxc_Commont keep their cells in every row but are hidden, so only the check and
  // name columns show.
  for (const Column hidden : {dxc_Path, dxc_ID, dxc_Commont}) dxTLFiles_->hideColumn(hidden);
  // Every column is read-only, the check column too.
  dxTLFiles_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  dxTLFiles_->setSelectionBehavior(QAbstractItemView::SelectRows);
  dxTLFiles_->setSelectionMode(QAbstractItemView::SingleSelection);

  // Neither button is shown, so the user reaches neither.
  btnSelAll_->hide();
  btnSelNo_->hide();
  // Both handlers change the model's check marks and then redraw every row from the model.
  connect(btnSelAll_, &QPushButton::clicked, this, [this] {
    model_.btnSelAllClick();
    FillRows();
  });
  connect(btnSelNo_, &QPushButton::clicked, this, [this] {
    model_.btnSelNoClick();
    FillRows();
  });

  mmoRemark_->setObjectName(QStringLiteral("mmoRemark"));
  mmoRemark_->setGeometry(9, 280, 651, 219);
  mmoRemark_->setFont(SongtiFont(14));
  SetPaletteColor(*mmoRemark_, QPalette::Base, palette().color(QPalette::Button));
  SetPaletteColor(*mmoRemark_, QPalette::Text, Qt::red);
  // A vertical scroll bar only: long lines wrap.
  mmoRemark_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mmoRemark_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  mmoRemark_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  mmoRemark_->setReadOnly(true);
  mmoRemark_->setPlainText(QStringFromGbk(model_.mmoRemark));
  mmoRemark_->setVisible(model_.mmoRemarkVisible);

  FillRows();
  ApplyHeight();
}

void QtSelectionDialog::FillRows() {
  // Rebuilds the list from the model: setRowCount drops surplus rows, and setItem replaces every
  // cell of the rows kept.
  dxTLFiles_->setRowCount(static_cast<int>(model_.dxTLFiles.size()));
  for (int row = 0; row < dxTLFiles_->rowCount(); ++row) {
    const TPackageRow& package = model_.dxTLFiles[static_cast<size_t>(row)];
    // One cell per Column in enum order; the check cell has no text, only a check state, and the
    // ID shows as a decimal number.
    const QString cells[kColumnCount] = {
        QString(), QStringFromGbk(package.dxc_Name), QStringFromGbk(package.dxc_Path),
        QString::number(package.dxc_ID), QStringFromGbk(package.dxc_Commont)};
    for (int column = 0; column < kColumnCount; ++column) {
      auto* item = new QTableWidgetItem(cells[column]);
      // Selectable but never editable or checkable by the user.
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      if (column == dxc_Check) item->setCheckState(package.Checked() ? Qt::Checked : Qt::Unchecked);
      dxTLFiles_->setItem(row, column, item);
    }
    // An empty header item keeps the indicator column free of row numbers.
    dxTLFiles_->setVerticalHeaderItem(row, new QTableWidgetItem(QString()));
  }
  // The cursor moves only when no row is current. Example: with three rows and none current, it
  // lands on row 0, the name cell; after a refill the user's row is kept.
  if (dxTLFiles_->rowCount() > 0 && dxTLFiles_->currentRow() < 0) dxTLFiles_->setCurrentCell(0, 1);
}

void QtSelectionDialog::ApplyHeight() {
  // Zero or a negative value keeps the height at kClientHeight.
  if (model_.FixedOuterHeight <= 0) return;
  // The height is the window's outer height: the title bar and the border
  // the window manager adds are part of it.
  const int decoration = frameGeometry().height() - geometry().height();
  setFixedHeight(model_.FixedOuterHeight - decoration);
}

int QtSelectionDialog::Run() {
  // The value is whatever ModalResult the model holds once its handlers have run.
  exec();
  return model_.ModalResult;
}

void QtSelectionDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The frame is known now, so the height is corrected before the window is centred at its final
  // size.
  ApplyHeight();
  CenterOnScreen(*this);
}

void QtSelectionDialog::reject() {
  // Cancel and closing the window alike.
  model_.btnCancelClick();
  QDialog::reject();
}

}  // namespace xxj
