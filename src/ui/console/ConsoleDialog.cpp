/*
 * Prints a MessageDialogModel as text: the caption in brackets, then the text with its line breaks
 * as LF. Boxes with more than one button also get a numbered list of buttons with the default
 * marked, and input lines are read until one names a button. Every text arrives in GBK and is
 * printed in UTF-8.
 */
#include "ui/console/ConsoleDialog.h"

#include <algorithm>
#include <istream>
#include <ostream>
#include <string>

#include "support/base/TextEncoding.h"
#include "support/base/TextRoutines.h"
#include "ui/console/ConsoleText.h"

namespace xxj {
namespace {

// Index of the first button carrying that result, or -1 when no button carries it.
int ButtonIndexOfResult(const MessageDialogModel& model, int result) {
  for (size_t i = 0; i < model.buttons.size(); ++i)
    if (model.buttons[i].result == result) return static_cast<int>(i);
  return -1;
}

// The button an answer names: its number from 1, or its caption.
int ButtonOfAnswer(const MessageDialogModel& model, const std::string& answer) {
  for (size_t i = 0; i < model.buttons.size(); ++i) {
    // The number is compared as text, so "1" picks the first button but "01" matches nothing; the
    // answer is trimmed by the caller.
    if (answer == std::to_string(i + 1) || answer == Utf8FromGbk(model.buttons[i].caption))
      return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

int ShowConsoleDialog(const MessageDialogModel& model, ConsoleStreams& streams) {
  std::ostream& out = streams.out;
  out << "【" << Utf8FromGbk(model.caption) << "】" << PrintableLines(Utf8FromGbk(model.text))
      << "\n";
  if (model.buttons.size() <= 1) {
    out.flush();
    // A box without buttons answers kIdCancel; a box with one button returns that button's result
    // without asking.
    return model.buttons.empty() ? kIdCancel : model.buttons[0].result;
  }
  // When the default result belongs to no button, -1 is clamped to 0 and the first button becomes
  // the default.
  const int defaultIndex = std::max(0, ButtonIndexOfResult(model, model.DefaultResult()));
  const int defaultResult = model.buttons[defaultIndex].result;
  for (size_t i = 0; i < model.buttons.size(); ++i)
    out << "  " << i + 1 << " " << Utf8FromGbk(model.buttons[i].caption)
        << (static_cast<int>(i) == defaultIndex ? "（默认）" : "");
  out << "\n";
  if (streams.unattended) {
    out << "→ " << Utf8FromGbk(model.buttons[defaultIndex].caption) << "\n";
    out.flush();
    return defaultResult;
  }
  for (;;) {
    out << "请选择 [1-" << model.buttons.size() << "]：";
    out.flush();
    std::string answer;
    // At the end of input no one can answer: the prompt line is closed and the default is taken.
    if (!std::getline(streams.in, answer)) {
      out << "\n";
      return defaultResult;
    }
    answer = std::string(TrimText(answer));
    if (answer.empty()) return defaultResult;
    const int chosen = ButtonOfAnswer(model, answer);
    // An answer that names no button repeats the prompt.
    if (chosen >= 0) return model.buttons[chosen].result;
  }
}

}  // namespace xxj
