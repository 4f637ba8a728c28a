/*
 * Holds the process's current user interface in one file-level pointer. ScopedUserInterface sets
 * it and restores the previous value on destruction, so nested scopes unwind in reverse order.
 */
#include "support/UserInterface.h"

#include "platform/Machine.h"

namespace xxj {
namespace {

UserInterface* current = nullptr;

}  // namespace

bool UserInterface::OpenDocument(const std::string& path) {
  return CurrentMachine().ShellOpen(path);
}

void UserInterface::ShowApplicationError(const std::string& message) {
  ShowDialog(BuildMessageDialog(message, ApplicationTitle(), kMbIconError,
                                [this](const std::string& text) { return MeasureDialogText(text); }));
}

std::string ApplicationTitle() {
  const std::string path = CurrentMachine().ExecutablePath();
  // Keeps the text after the last backslash or colon; npos + 1 is 0 when there is neither. It then
  // drops the extension unless the dot comes first: "C:\app\Tool.exe" gives "Tool".
  std::string name = path.substr(path.find_last_of("\\:") + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

UserInterface* CurrentUserInterface() {
  return current;
}

ScopedUserInterface::ScopedUserInterface(UserInterface& ui) : previous_(current) {
  current = &ui;
}

ScopedUserInterface::~ScopedUserInterface() {
  current = previous_;
}

}  // namespace xxj
