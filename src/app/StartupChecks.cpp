/*
 * Runs the startup checks in a fixed order and hands the run lock out only when all of them pass;
 * each refusal is traced, then shown in an error box.
 */
#include "app/StartupChecks.h"

#include "app/RunningHostGuard.h"
#include "support/base/TextEncoding.h"
#include "support/services/MessageDialog.h"
#include "support/services/Trace.h"

namespace xxj {
namespace {

void Refuse(Machine& machine, UserInterface* ui, const std::string& message) {
  TraceLine(machine, message);
  ShowErrorDialog(ui, message, Gbk("错误"));
}

}  // namespace

std::unique_ptr<RunLock> ClaimMachineForRun(Machine& machine, UserInterface* ui) {
  if (const std::string reason = machine.UnusableReason(); !reason.empty()) {
    Refuse(machine, ui, reason);
    return nullptr;
  }
  RunClaim claim = machine.ClaimInstallerRun();
  if (claim.heldByAnotherRun) {
    Refuse(machine, ui,
           Gbk("另一个信息价导入程序正在向本机的计价软件导入，两个不能同时进行。\r\n"
               "请等它结束后再安装。"));
    return nullptr;
  }
  // A claim that is neither held elsewhere nor granted carries its reason in error.
  if (!claim.lock) {
    Refuse(machine, ui, claim.error);
    return nullptr;
  }
  // Checked last, after the claim; returning nullptr here drops the lock that claim holds.
  if (StopForRunningHost(machine, ui)) return nullptr;
  return std::move(claim.lock);
}

}  // namespace xxj
