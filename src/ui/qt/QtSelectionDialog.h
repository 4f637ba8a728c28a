#pragma once
// The selection dialog, TfrmXXJUnzip, drawn with Qt: the title, the start
// and cancel buttons, the package list with its check column and the
// remark. The buttons and closing the window act on the dialog model.

#include <QDialog>

#include "app/ufrmXXJUnzip.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace xxj {

class QtSelectionDialog : public QDialog {
 public:
  // Columns of the package list, in the model's order.
  enum Column { dxc_Check, dxc_Name, dxc_Path, dxc_ID, dxc_Commont, kColumnCount };

  QtSelectionDialog(TfrmXXJUnzip& model, QWidget* parent = nullptr);

  // Shows the dialog modally; the model's ModalResult once it closed.
  int Run();

  QLabel* lbl1() const { return lbl1_; }
  QPushButton* btnOK() const { return btnOK_; }
  QPushButton* btnCancel() const { return btnCancel_; }
  QTableWidget* dxTLFiles() const { return dxTLFiles_; }
  QPushButton* btnSelAll() const { return btnSelAll_; }
  QPushButton* btnSelNo() const { return btnSelNo_; }
  QPlainTextEdit* mmoRemark() const { return mmoRemark_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void reject() override;

 private:
  void FillRows();
  void ApplyHeight();

  TfrmXXJUnzip& model_;
  QLabel* lbl1_;
  QPushButton* btnOK_;
  QPushButton* btnCancel_;
  QTableWidget* dxTLFiles_;
  QPushButton* btnSelAll_;
  QPushButton* btnSelNo_;
  QPlainTextEdit* mmoRemark_;
};

}  // namespace xxj
