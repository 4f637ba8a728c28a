/*
 * Records each user-interface call in order, and answers dialogs from a queue of scripted results
 * or with the model's default.
 */
#include "testutil/RecordingUserInterface.h"

#include <algorithm>

namespace xxj::testing {

void RecordingUserInterface::ScriptAnswers(std::initializer_list<int> results) {
  // Appends, so answers from several calls are used in the order given.
  answers_.insert(answers_.end(), results.begin(), results.end());
}

TextExtent RecordingUserInterface::MeasureDialogText(const std::string& gbkText) {
  int lines = 0;
  size_t longest = 0;
  size_t start = 0;
  // Using <= makes an empty text one line, and a trailing newline adds an empty line. A trailing
  // CR is dropped, so "ab\r\ncde" measures 3 bytes by 2 lines: 18 by 24 px.
  while (start <= gbkText.size()) {
    size_t end = gbkText.find('\n', start);
    if (end == std::string::npos) end = gbkText.size();
    std::string line = gbkText.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    longest = std::max(longest, line.size());
    ++lines;
    start = end + 1;
  }
  return {static_cast<int>(longest) * 6, lines * 12};
}

int RecordingUserInterface::ShowDialog(const MessageDialogModel& model) {
  dialogs.push_back(model);
  events.push_back("dialog");
  if (answers_.empty()) return model.DefaultResult();
  const int answer = answers_.front();
  answers_.pop_front();
  return answer;
}

void RecordingUserInterface::ProcessMessages() {
  events.push_back("pump");
}

void RecordingUserInterface::HandleImportProgress(uint32_t wParam, const char* text) {
  progress.push_back({wParam, text});
  events.push_back("progress");
}

bool RecordingUserInterface::OpenDocument(Machine& /*machine*/, const std::string& path) {
  openedDocuments.push_back(path);
  events.push_back("open");
  return openDocumentResult;
}

void RecordingUserInterface::ShowApplicationError(Machine& machine, const std::string& message) {
  applicationErrors.push_back(message);
  events.push_back("error");
  // After recording, the base class shows its box as usual.
  UserInterface::ShowApplicationError(machine, message);
}

}  // namespace xxj::testing
