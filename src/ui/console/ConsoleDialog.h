#pragma once
// A message box on a terminal: the caption, the text, and, when the box has
// more than one button, a question for the button.

#include <iosfwd>

#include "support/services/MessageDialog.h"

namespace xxj {

struct ConsoleStreams {
  std::istream& in;
  std::ostream& out;
  // Unattended: nothing is asked, every question takes its default answer.
  bool unattended = false;
};

// Prints the box (UTF-8) and returns the result of the chosen button: the
// only button's, the default one's when unattended, at the end of input or
// on an empty answer, otherwise the one whose number or caption was typed.
int ShowConsoleDialog(const MessageDialogModel& model, ConsoleStreams& streams);

}  // namespace xxj
