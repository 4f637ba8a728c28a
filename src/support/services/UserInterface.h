#pragma once
// What the core asks of a front end (the Qt windows, the console): message
// boxes, the progress window's handler (the run's progress sink) and the
// message pump. The core never talks to a GUI toolkit directly.

#include <cstdint>
#include <string>

#include "support/services/MessageDialog.h"
#include "support/services/Progress.h"

namespace xxj {

class Machine;

class UserInterface : public ProgressSink {
 public:
  virtual ~UserInterface() = default;

  // Size of a dialog text in the model's font (宋体 9 pt), one line per text
  // line, tabs expanded.
  virtual TextExtent MeasureDialogText(const std::string& gbkText) = 0;
  // Shows the dialog modally; returns the result of the button that closed
  // it, kIdCancel when it was closed otherwise.
  virtual int ShowDialog(const MessageDialogModel& model) = 0;
  // Handles every pending window message, so windows repaint during long work.
  virtual void ProcessMessages() = 0;
  // Opens a document for the user as the shell's "open" verb does (the
  // run's report); false when it could not. The default asks the machine's
  // shell; a terminal front end prints the document instead.
  virtual bool OpenDocument(Machine& machine, const std::string& path);
  // The application's default box for an error nothing else handled: the
  // message with the error icon, one "确定" button, and the application's
  // title (the executable's name without extension) as caption.
  virtual void ShowApplicationError(Machine& machine, const std::string& message);
};

// The application's title: the running executable's file name without its
// extension, as the default error box shows it.
std::string ApplicationTitle(Machine& machine);

}  // namespace xxj
