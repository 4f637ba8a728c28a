#pragma once
// The selection dialog, TfrmXXJUnzip, drawn with Win32 controls: the title,
// the buttons, the package list with its check marks and the red remark.
// The user starts or cancels; the check marks are the model's to set.

#include <windows.h>

#include <memory>

#include "app/ufrmXXJUnzip.h"

namespace xxj {

class Font;

class Win32SelectionDialog {
 public:
  // Control ids, by which tests find the controls; the buttons that close
  // the dialog are the dialog's own IDOK and IDCANCEL.
  enum ControlId { kLbl1 = 201, kDxTLFiles, kBtnSelAll, kBtnSelNo, kMmoRemark };

  explicit Win32SelectionDialog(TfrmXXJUnzip& model);
  ~Win32SelectionDialog();
  Win32SelectionDialog(const Win32SelectionDialog&) = delete;
  Win32SelectionDialog& operator=(const Win32SelectionDialog&) = delete;

  // Modal over owner until 开始导入, 取消, Escape or closing; returns the
  // model's ModalResult.
  int Run(HWND owner);

 private:
  static INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void Create();
  void CreatePackageList();
  void FillRows();
  void ApplyHeight();

  TfrmXXJUnzip& model_;
  std::unique_ptr<Font> font_;
  std::unique_ptr<Font> titleFont_;
  std::unique_ptr<Font> okFont_;
  std::unique_ptr<Font> remarkFont_;
  HWND dialog_ = nullptr;
  HWND list_ = nullptr;
  // The rows are being filled: their check marks change by the model's hand.
  bool filling_ = false;
};

}  // namespace xxj
