#pragma once
// A front end for tests: records every dialog, progress message and message
// pump, and answers dialogs with scripted button numbers.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "support/services/UserInterface.h"

namespace xxj::testing {

class RecordingUserInterface : public UserInterface {
 public:
  struct Progress {
    uint32_t wParam = 0;
    std::string text;  // GBK, copied: the sender reuses its buffer
    uint16_t Low() const { return wParam & 0xFFFF; }
    uint16_t High() const { return wParam >> 16; }
  };

  // Answers for the next dialogs, in order; once they run out a dialog takes
  // its default result.
  void ScriptAnswers(std::initializer_list<int> results);

  // A fixed measure: 6 pixels per byte of the longest line, 12 per line.
  TextExtent MeasureDialogText(const std::string& gbkText) override;
  int ShowDialog(const MessageDialogModel& model) override;
  void ProcessMessages() override;
  void HandleImportProgress(uint32_t wParam, const char* text) override;
  // Records the path instead of opening it; answers openDocumentResult.
  bool OpenDocument(Machine& machine, const std::string& path) override;
  // Records the message, then shows the box as the default does.
  void ShowApplicationError(Machine& machine, const std::string& message) override;

  std::vector<MessageDialogModel> dialogs;
  std::vector<Progress> progress;
  std::vector<std::string> openedDocuments;
  std::vector<std::string> applicationErrors;  // GBK
  bool openDocumentResult = true;
  // "dialog", "progress", "pump", "open" and "error" in the order they happened.
  std::vector<std::string> events;

 private:
  std::deque<int> answers_;
};

}  // namespace xxj::testing
