// The selection dialog drawn with Qt: its layout, the read-only package
// list, the remark or the shortened dialog without one, and OK, Cancel and
// closing through real input events.

#include "ui/qt/QtSelectionDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>

#include "QtTestSupport.h"
#include "platform/Machine.h"
#include "support/base/TextEncoding.h"
#include "support/services/MessageDialog.h"
#include "testutil/TestPrefix.h"
#include "ui/qt/QtUserInterface.h"

namespace xxj {
namespace {

using testing::FontHasGlyphs;
using testing::SaveScreenshot;
using testing::WhenModalShown;

// A dialog model as FormShow leaves it: two packages, the second one listed
// under its name because its remark is empty.
TfrmXXJUnzip TwoPackages(Machine& machine, const char* remark) {
  TfrmXXJUnzip model(machine, nullptr);
  TPackageRow first;
  first.dxc_Name = Gbk("深圳市2026年10月建设工程材料信息价");
  first.dxc_Path = "C:\\temp\\xxjInstal\\{A}.xxj";
  first.dxc_ID = 0;
  first.dxc_Commont = first.dxc_Name;
  TPackageRow second;
  second.dxc_Name = Gbk("深圳信息价2026-11");
  second.dxc_Path = "C:\\temp\\xxjInstal\\{B}.xxj";
  second.dxc_ID = 1;
  model.dxTLFiles = {first, second};
  model.mmoRemark = Gbk(remark);
  // An empty remark hides the memo and fixes the outer height at kHeightWithoutRemark. The layout
  // test measures that height as 303, against 510 with a remark.
  if (model.mmoRemark.empty()) {
    model.mmoRemarkVisible = false;
    model.FixedOuterHeight = TfrmXXJUnzip::kHeightWithoutRemark;
  }
  return model;
}

// The remark breaks lines with "\r\n"; the memo shows the break as a single "\n", as the layout
// test checks.
constexpr const char* kRemark =
    "本程序导入深圳市2026年10月至11月的建设工程材料信息价。\r\n"
    "导入前请关闭计价软件；导入后请在计价软件中重新载入定额库。";

// Gives the centre of a cell's visual rectangle in viewport coordinates, which is what QTest mouse
// events sent to the viewport need.
QPoint CellCentre(QTableWidget& table, int row, int column) {
  return table.visualRect(table.model()->index(row, column)).center();
}

// Shows the dialog through the front end, lets act on it once it is up and
// returns what ShowModal returned.
int ShowAndAct(TfrmXXJUnzip& model, std::function<void(QtSelectionDialog&)> act) {
  // Going through QtUserInterface::ShowModal writes ModalResult and the row state back into the
  // model, as in a real run. The dynamic_cast checks that the shown modal widget is the selection
  // dialog.
  QtUserInterface ui;
  WhenModalShown([&act](QWidget& shown) {
    auto* dialog = dynamic_cast<QtSelectionDialog*>(&shown);
    ASSERT_NE(dialog, nullptr);
    act(*dialog);
  });
  return ui.ShowModal(model);
}

TEST(QtSelectionDialog, LayoutWithTwoPackagesAndARemark) {
  testing::TestPrefix prefix;
  TfrmXXJUnzip model = TwoPackages(prefix.GetMachine(), kRemark);
  QtSelectionDialog dialog(model);
  dialog.show();
  // The size is fixed at 669 × 510, the same size the whole-run test finds on an X server.
  EXPECT_EQ(dialog.size(), QSize(669, 510));
  EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("信息价自动导入工具"));
  // The dialog's font is 12 pixels. Widgets that set their own size override it, such as lbl1 at
  // 32 and the remark at 14.
  EXPECT_EQ(dialog.font().pixelSize(), 12);

  EXPECT_EQ(dialog.lbl1()->text(), QStringLiteral("信息价自动导入"));
  EXPECT_EQ(dialog.lbl1()->pos(), QPoint(199, 16));
  EXPECT_EQ(dialog.lbl1()->font().pixelSize(), 32);
  EXPECT_TRUE(dialog.lbl1()->font().bold() && dialog.lbl1()->font().italic());
  EXPECT_TRUE(FontHasGlyphs(*dialog.lbl1(), dialog.lbl1()->text()));

  EXPECT_EQ(dialog.btnOK()->geometry(), QRect(519, 28, 67, 25));
  EXPECT_EQ(dialog.btnOK()->text(), QStringLiteral("开始导入"));
  EXPECT_TRUE(dialog.btnOK()->font().bold());
  EXPECT_EQ(dialog.btnCancel()->geometry(), QRect(594, 28, 67, 25));
  EXPECT_EQ(dialog.btnCancel()->text(), QStringLiteral("取消"));
  EXPECT_EQ(dialog.btnSelAll()->geometry(), QRect(14, 268, 70, 23));
  EXPECT_EQ(dialog.btnSelNo()->geometry(), QRect(89, 268, 70, 23));
  // The select buttons have a geometry but stay hidden; they still work when clicked from code, as
  // the last test shows.
  EXPECT_TRUE(dialog.btnSelAll()->isHidden());
  EXPECT_TRUE(dialog.btnSelNo()->isHidden());

  QTableWidget& list = *dialog.dxTLFiles();
  EXPECT_EQ(list.geometry(), QRect(4, 61, 653, 203));
  EXPECT_TRUE(list.showGrid());
  EXPECT_TRUE(list.verticalHeader()->isVisible());  // the row indicator
  // The columns are check, name, path, id and remark. The last three are hidden but still filled,
  // so a row's path and id can be read from the table.
  ASSERT_EQ(list.columnCount(), 5);
  const char* captions[] = {"选择", "名称", "", "", "名称说明"};
  const bool hidden[] = {false, false, true, true, true};
  for (int column = 0; column < 5; ++column) {
    EXPECT_EQ(list.horizontalHeaderItem(column)->text(), QString::fromUtf8(captions[column]));
    EXPECT_EQ(list.isColumnHidden(column), hidden[column]) << column;
  }
  // The two visible columns take 49 + 562 = 611 of the list's 653 pixels.
  EXPECT_EQ(list.columnWidth(0), 49);
  EXPECT_EQ(list.columnWidth(1), 562);
  ASSERT_EQ(list.rowCount(), 2);
  // Rows start checked.
  EXPECT_EQ(list.item(0, 0)->checkState(), Qt::Checked);
  EXPECT_EQ(list.item(0, 1)->text(), QStringLiteral("深圳市2026年10月建设工程材料信息价"));
  EXPECT_EQ(list.item(1, 1)->text(), QStringLiteral("深圳信息价2026-11"));
  EXPECT_EQ(list.item(1, 2)->text(), QStringLiteral("C:\\temp\\xxjInstal\\{B}.xxj"));
  EXPECT_EQ(list.item(1, 3)->text(), QStringLiteral("1"));
  // The second package's empty remark leaves its cell empty.
  EXPECT_EQ(list.item(1, 4)->text(), QString());
  EXPECT_TRUE(FontHasGlyphs(list, list.item(0, 1)->text()));

  QPlainTextEdit& remark = *dialog.mmoRemark();
  EXPECT_TRUE(remark.isVisible());
  EXPECT_EQ(remark.geometry(), QRect(9, 280, 651, 219));
  EXPECT_EQ(remark.toPlainText(),
            QStringLiteral("本程序导入深圳市2026年10月至11月的建设工程材料信息价。\n"
                           "导入前请关闭计价软件；导入后请在计价软件中重新载入定额库。"));
  EXPECT_EQ(remark.font().pixelSize(), 14);
  EXPECT_EQ(remark.palette().color(QPalette::Text), QColor(Qt::red));
  // The memo is painted in the dialog's button colour rather than the usual edit background.
  EXPECT_EQ(remark.palette().color(QPalette::Base), dialog.palette().color(QPalette::Button));
  EXPECT_EQ(remark.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_TRUE(FontHasGlyphs(remark, remark.toPlainText()));
  SaveScreenshot(dialog, "selection-dialog");
}

TEST(QtSelectionDialog, WithoutARemarkTheDialogEndsBelowTheList) {
  testing::TestPrefix prefix;
  TfrmXXJUnzip model = TwoPackages(prefix.GetMachine(), "");
  QtSelectionDialog dialog(model);
  dialog.show();
  // The outer height; the offscreen platform draws no window frame.
  EXPECT_EQ(dialog.frameGeometry().height(), 303);
  EXPECT_EQ(dialog.width(), 669);
  EXPECT_FALSE(dialog.mmoRemark()->isVisible());
  EXPECT_TRUE(dialog.dxTLFiles()->isVisible());
  EXPECT_EQ(dialog.btnOK()->geometry(), QRect(519, 28, 67, 25));
  SaveScreenshot(dialog, "selection-dialog-without-remark");
}

TEST(QtSelectionDialog, EveryColumnIsReadOnlyTheCheckColumnToo) {
  testing::TestPrefix prefix;
  TfrmXXJUnzip model = TwoPackages(prefix.GetMachine(), kRemark);
  ShowAndAct(model, [](QtSelectionDialog& d) {
    QTableWidget& list = *d.dxTLFiles();
    // In each visible column, a click, a double click, Space and F2 are all tried. None of them
    // may open an editor, and Space must not clear the check in column 0.
    for (const int column : {0, 1}) {
      QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, CellCentre(list, 1, column));
      QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, CellCentre(list, 1, column));
      QTest::keyClick(&list, Qt::Key_Space);
      QTest::keyClick(&list, Qt::Key_F2);
      EXPECT_EQ(list.viewport()->findChild<QLineEdit*>(), nullptr);  // no editor opened
    }
    // The clicks still make row 1 current: rows can be selected but not edited.
    EXPECT_EQ(list.currentRow(), 1);
    EXPECT_EQ(list.item(1, 0)->checkState(), Qt::Checked);
    EXPECT_EQ(list.item(1, 1)->text(), QStringLiteral("深圳信息价2026-11"));
    QTest::mouseClick(d.btnCancel(), Qt::LeftButton);
  });
  // After Cancel the model's row still reads "True", the string form the check column keeps in the
  // model.
  EXPECT_EQ(model.dxTLFiles[1].dxc_Check, "True");
}

TEST(QtSelectionDialog, OkCancelAndClosingThroughInputEvents) {
  const struct {
    const char* name;
    std::function<void(QtSelectionDialog&)> act;
    int result;
  } cases[] = {
      {"开始导入", [](QtSelectionDialog& d) { QTest::mouseClick(d.btnOK(), Qt::LeftButton); },
       kIdOk},
      {"取消", [](QtSelectionDialog& d) { QTest::mouseClick(d.btnCancel(), Qt::LeftButton); },
       kIdCancel},
      {"closing the window", [](QtSelectionDialog& d) { d.close(); }, kIdCancel},
      {"Escape", [](QtSelectionDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, kIdCancel},
  };
  // Each case gets its own prefix and model, so the result of one case cannot carry into the next.
  for (const auto& c : cases) {
    testing::TestPrefix prefix;
    TfrmXXJUnzip model = TwoPackages(prefix.GetMachine(), kRemark);
    EXPECT_EQ(ShowAndAct(model, c.act), c.result) << c.name;
    // The value ShowModal returns and the model's ModalResult must agree.
    EXPECT_EQ(model.ModalResult, c.result) << c.name;
  }
}

TEST(QtSelectionDialog, HiddenSelectButtonsSetEveryRow) {
  testing::TestPrefix prefix;
  TfrmXXJUnzip model = TwoPackages(prefix.GetMachine(), kRemark);
  QtSelectionDialog dialog(model);
  // The dialog is never shown, yet click() still runs the handlers. They update both the model
  // rows and the check items in the table.
  dialog.btnSelNo()->click();
  EXPECT_EQ(model.dxTLFiles[0].dxc_Check, "False");
  EXPECT_EQ(model.dxTLFiles[1].dxc_Check, "False");
  EXPECT_EQ(dialog.dxTLFiles()->item(1, 0)->checkState(), Qt::Unchecked);
  dialog.btnSelAll()->click();
  EXPECT_EQ(model.dxTLFiles[1].dxc_Check, "True");
  EXPECT_EQ(dialog.dxTLFiles()->item(1, 0)->checkState(), Qt::Checked);
}

}  // namespace
}  // namespace xxj
