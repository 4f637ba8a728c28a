/*
 * Gives the default implementations for the user interface's document opening and error box, and
 * derives the application's title from the executable's path.
 */
#include "support/services/UserInterface.h"

#include "platform/Machine.h"
#include "support/services/FileRoutines.h"

namespace xxj {
bool UserInterface::OpenDocument(Machine& machine, const std::string& path) {
  return machine.ShellOpen(path);
}

void UserInterface::ShowApplicationError(Machine& machine, const std::string& message) {
  ShowDialog(
      BuildMessageDialog(message, ApplicationTitle(machine), kMbIconError,
                         [this](const std::string& text) { return MeasureDialogText(text); }));
}

std::string ApplicationTitle(Machine& machine) {
  std::string name = ExtractFileName(machine.ExecutablePath());
  const size_t dot = name.rfind('.');
  // The cut is made at the last dot, so "a.b.exe" becomes "a.b". A name starting with its only
  // dot, like ".tool", is kept whole.
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

}  // namespace xxj
