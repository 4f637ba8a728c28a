/*
 * Drives the selection dialog's model. FormShow unpacks the running installer's payload into a
 * fresh temporary folder, then LoadRemark and FillPackageList read the unpacked INI text and
 * packages into the memo and the rows. The button handlers only set check marks and ModalResult
 * for the front end to read.
 */
#include "app/ufrmXXJUnzip.h"

#include <memory>

#include "app/PackageExtraction.h"
#include "app/Payload.h"
#include "package/uVelFile.h"
#include "platform/IniFile.h"
#include "platform/Machine.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "support/base/TextRoutines.h"
#include "support/services/MessageDialog.h"

namespace xxj {

TfrmXXJUnzip::TfrmXXJUnzip(Machine& machine, UserInterface* ui) : machine_(machine), ui_(ui) {}

void TfrmXXJUnzip::FormShow() {
  // Outside the try, so a folder that cannot be prepared raises to the caller instead of reaching
  // the error box.
  folder_ = PrepareTempFolder(machine_);
  try {
    std::vector<std::string> paths;
    ExtractPackages(machine_, machine_.ExecutablePath(), folder_, paths);
    // Set only after extraction, so TempFolder stays empty when the payload does not unpack.
    tempFolder_ = folder_;
    LoadRemark();
    FillPackageList(paths);
  } catch (const EAbort&) {
    ContentsFailed = true;
  } catch (const Exception& error) {
    ContentsFailed = true;
    ShowErrorDialog(ui_, error.Message(), Gbk("错误"));
  }
}

void TfrmXXJUnzip::FillPackageList(const std::vector<std::string>& paths) {
  dxTLFiles.clear();
  // The names the packages were packed under; an older installer has none.
  const IniFile ini(machine_, tempFolder_ + kPayloadIniFileName);
  // An error opening a package leaves the loop, keeping the rows added before it.
  for (size_t i = 0; i < paths.size(); ++i) {
    TXxjFile package(machine_, paths[i], kOpenRead);
    TPackageRow row;
    const std::string remark = package.Header().Remark();
    row.dxc_Name = remark.empty() ? package.Header().Name() : remark;
    row.dxc_Path = paths[i];
    row.dxc_ID = static_cast<int>(i);
    row.dxc_Commont = remark;
    // INI keys count from 1, rows from 0.
    row.dxc_FileName = ini.ReadString(kFileNameSection, DigestKey(i + 1), "");
    dxTLFiles.push_back(std::move(row));
  }
}

void TfrmXXJUnzip::LoadRemark() {
  if (tempFolder_.empty()) return;
  const std::string iniPath = tempFolder_ + kPayloadIniFileName;
  if (!machine_.FileExists(iniPath)) return;
  const IniFile ini(machine_, iniPath);
  mmoRemark = ReplaceAll(ini.ReadString("ExeRegPath", "Remark", ""), "||", "\r\n");
  // A missing INI file returned earlier, which leaves the memo visible.
  if (mmoRemark.empty()) {
    mmoRemarkVisible = false;
    FixedOuterHeight = kHeightWithoutRemark;
  }
}

void TfrmXXJUnzip::btnOKClick() {
  ModalResult = kIdOk;
}

void TfrmXXJUnzip::btnCancelClick() {
  ModalResult = kIdCancel;
}

void TfrmXXJUnzip::btnSelAllClick() {
  for (size_t row = 0; row < dxTLFiles.size(); ++row) SetRowChecked(row, true);
}

void TfrmXXJUnzip::btnSelNoClick() {
  for (size_t row = 0; row < dxTLFiles.size(); ++row) SetRowChecked(row, false);
}

void TfrmXXJUnzip::SetRowChecked(size_t row, bool checked) {
  dxTLFiles.at(row).dxc_Check = checked ? "True" : "False";
}

}  // namespace xxj
