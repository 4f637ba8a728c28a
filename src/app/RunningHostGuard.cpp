/*
 * Detects a running host program by scanning process names for known executables, and stops the
 * installer with a message when one is found.
 */
#include "app/RunningHostGuard.h"

#include <string>

#include "platform/Machine.h"
#include "support/base/TextEncoding.h"
#include "support/base/TextRoutines.h"
#include "support/services/MessageDialog.h"

namespace xxj {

int FindRunningHostEdition(Machine& machine) {
  struct Checked {
    const char* executable;
    int year;
  };
  // Both ZKPM2011 and ZKPM2012 report 2012.
  static constexpr Checked kChecked[] = {{"ZKPM2011.EXE", 2012},
                                         {"ZKPM2012.EXE", 2012},
                                         {"ZKPM2006.EXE", 2006},
                                         {"ZKPM2010.EXE", 2010},
                                         {"ZKPM2008.EXE", 2008}};
  // Processes are scanned in the machine's order, and for each one the table is tried in order, so
  // the first matching process decides the year.
  for (const std::string& name : machine.RunningProcessNames()) {
    const std::string upper = UpperAscii(name);
    for (const Checked& checked : kChecked) {
      // A substring match, so a longer name or one with a path prefix also counts.
      if (upper.find(checked.executable) != std::string::npos) return checked.year;
    }
  }
  return 0;
}

bool StopForRunningHost(Machine& machine, UserInterface* ui) {
  const int year = FindRunningHostEdition(machine);
  if (year == 0) return false;
  // The year is shown in the box after "Zenvo", for example "Zenvo2012".
  MessageDialog(ui,
                "Zenvo" + std::to_string(year) +
                    Gbk("软件正在运行中，不允许升级。\r\n请退出计价软件后再安装。"),
                Gbk("提示"), kMbOk);
  return true;
}

}  // namespace xxj
