// The progress window as Win32 windows: the model's texts, the bar and the
// layout read back from the real controls as the import drives them.
#include "ui/win32/Win32MainWindow.h"

#include <gtest/gtest.h>

#include "Win32TestSupport.h"
#include "support/base/TextEncoding.h"
#include "support/services/Progress.h"
#include "ui/win32/Win32Controls.h"

namespace xxj {
namespace {

using testing::ClientRectIn;
using testing::ClientSize;

int HeightOf(HWND control) {
  const RECT r = ClientRectIn(control);
  return r.bottom - r.top;
}

TEST(Win32MainWindow, DrawsTheModelAsTheImportDrivesIt) {
  Tfrmmain model;
  model.PackageStarted(Gbk("2026年11月信息价"));
  model.AppendStatus(Gbk("正在导入：2016定额库"), true);
  model.WMImportProgress(ProgressWParam(300, 1000),
                         Gbk("正在导入材料价格|D:\\定额\\2016.Dek").c_str());
  Win32MainWindow window(model);
  ASSERT_NE(window.Handle(), nullptr);
  ShowWindow(window.Handle(), SW_SHOWNA);
  window.RepaintNow();

  const SIZE client = ClientSize(window.Handle());
  EXPECT_EQ(client.cx, Tfrmmain::kClientWidth);
  EXPECT_EQ(client.cy, Tfrmmain::kClientHeight);
  EXPECT_EQ(GetWindowLongPtrW(window.Handle(), GWL_STYLE) & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0);
  EXPECT_EQ(WindowText(window.Handle()), Wide(model.Caption()));
  HWND panel1 = GetDlgItem(window.Handle(), Win32MainWindow::kPanel1);
  HWND label1 = GetDlgItem(window.Handle(), Win32MainWindow::kLabel1);
  HWND lblDekName = GetDlgItem(window.Handle(), Win32MainWindow::kLblDekName);
  HWND bar = GetDlgItem(window.Handle(), Win32MainWindow::kPgbMain);
  EXPECT_EQ(WindowText(panel1), Wide(model.Panel1Caption()));
  EXPECT_EQ(WindowText(label1), L"正在导入材料价格");
  EXPECT_EQ(WindowText(lblDekName), L"D:\\定额\\2016.Dek");
  EXPECT_TRUE(IsWindowVisible(lblDekName));
  EXPECT_TRUE(IsWindowVisible(bar));
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 30);
  // Label1 fills what Panel1 and the bar leave.
  EXPECT_EQ(HeightOf(panel1), Win32MainWindow::kPanelHeight);
  EXPECT_EQ(HeightOf(bar), Win32MainWindow::kBarHeight);
  EXPECT_EQ(HeightOf(label1),
            Tfrmmain::kClientHeight - Win32MainWindow::kPanelHeight - Win32MainWindow::kBarHeight);
  EXPECT_FALSE(testing::SaveScreenshot(window.Handle(), "win32-progress-window").empty());

  // A message without a position hides the bar; Label1 grows into its place.
  model.WMImportProgress(ProgressWParam(1, 1), Gbk("正在保存").c_str());
  window.RepaintNow();
  EXPECT_FALSE(IsWindowVisible(bar));
  EXPECT_EQ(WindowText(label1), L"正在保存");
  EXPECT_EQ(HeightOf(label1), Tfrmmain::kClientHeight - Win32MainWindow::kPanelHeight);
}

HWND windowToClose = nullptr;

void CALLBACK CloseTheWindow(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  PostMessageW(windowToClose, WM_CLOSE, 0, 0);
}

TEST(Win32MainWindow, ClosingTheWindowOfARunThatEndedEndsTheProgram) {
  // A run that could not prepare its packages leaves the window open; the
  // user's closing it ends the message loop.
  Tfrmmain model;
  Win32MainWindow window(model);
  ASSERT_NE(window.Handle(), nullptr);
  windowToClose = window.Handle();
  SetTimer(nullptr, 0, 50, &CloseTheWindow);
  window.ShowAndRun();
  EXPECT_FALSE(IsWindow(windowToClose));
}

}  // namespace
}  // namespace xxj
