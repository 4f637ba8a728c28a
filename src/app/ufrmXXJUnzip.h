#pragma once
// The selection dialog, TfrmXXJUnzip, as a model without a toolkit: it picks
// a fresh temporary folder, unpacks the installer's packages and INI text
// into it, and lists the packages with a check mark each; the remark of the
// INI text explains them. A front end draws the model and reports its
// buttons; the run reads the rows after the dialog closes.

#include <string>
#include <vector>

namespace xxj {

class Machine;
class UserInterface;

// One row of the package list dxTLFiles.
struct TPackageRow {
  std::string dxc_Check = "True";  // "True" or "False"
  std::string dxc_Name;            // shown: the package's remark, else its name
  std::string dxc_Path;            // hidden: the unpacked package file
  int dxc_ID = 0;                  // hidden: the row number from 0
  std::string dxc_Commont;         // hidden: the package's remark, also when empty
  // hidden: the file name the package was packed from; empty when the
  // installer does not carry it
  std::string dxc_FileName;

  bool Checked() const { return dxc_Check == "True"; }
};

class TfrmXXJUnzip {
 public:
  // Client area at 96 dpi, and the outer height once the remark is hidden
  // (the memo's top plus the height of the hidden select buttons).
  static constexpr int kClientWidth = 669;
  static constexpr int kClientHeight = 510;
  static constexpr int kHeightWithoutRemark = 303;

  // ui shows the error box of a payload that does not unpack.
  TfrmXXJUnzip(Machine& machine, UserInterface* ui);

  // Chooses and creates the temporary folder, unpacks the running
  // installer's payload into it and lists the packages. No writable folder
  // raises Exception "请确认文件夹...可写！"; a damaged payload or a package
  // that does not open is shown in an error box ("错误") and leaves the rows
  // listed so far.
  void FormShow();
  // Fills the remark from TempFolder's INI text; hides it when empty.
  void LoadRemark();
  // The folder of the unpacked packages and INI text, ending with ""; empty
  // until the payload is unpacked.
  const std::string& TempFolder() const { return tempFolder_; }

  void btnOKClick();
  // Also the result of closing the dialog's window.
  void btnCancelClick();
  void btnSelAllClick();
  void btnSelNoClick();
  void SetRowChecked(size_t row, bool checked);

  std::vector<TPackageRow> dxTLFiles;
  std::string mmoRemark;  // GBK, "||" already turned into CR LF
  bool mmoRemarkVisible = true;
  // The dialog's outer height when the remark is hidden; 0 while the client
  // size above holds.
  int FixedOuterHeight = 0;
  // kIdOk or kIdCancel once a button closed the dialog; 0 before.
  int ModalResult = 0;
  // True when listing the packages stopped at an error (a damaged payload, a
  // package that does not open).
  bool ContentsFailed = false;
  // The temporary folder FormShow chose, ending with "\"; it becomes
  // TempFolder only once the payload is unpacked.
  const std::string& Folder() const { return folder_; }

 private:
  void FillPackageList(const std::vector<std::string>& paths);

  Machine& machine_;
  UserInterface* ui_;
  std::string folder_;
  std::string tempFolder_;
};

// What a front end does for the selection dialog.
class TfrmXXJUnzipView {
 public:
  virtual ~TfrmXXJUnzipView() = default;
  // Shows the prepared dialog modally until btnOKClick or btnCancelClick is
  // called on it (closing the window counts as Cancel); returns ModalResult.
  virtual int ShowModal(TfrmXXJUnzip& dialog) = 0;
};

}  // namespace xxj
