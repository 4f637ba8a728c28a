#include "support/services/UserInterface.h"

#include "platform/Machine.h"
#include "support/services/FileRoutines.h"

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
  std::string name = ExtractFileName(CurrentMachine().ExecutablePath());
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
