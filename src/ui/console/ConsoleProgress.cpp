#include "ui/console/ConsoleProgress.h"

#include <algorithm>
#include <ostream>

#include "support/base/TextEncoding.h"
#include "support/base/TextRoutines.h"
#include "ui/console/ConsoleText.h"

namespace xxj {
namespace {

constexpr int kBarCells = 20;

std::string Bar(int percent) {
  const int clamped = std::clamp(percent, 0, 100);
  const int filled = clamped * kBarCells / 100;
  std::string bar = "[" + std::string(filled, '#') + std::string(kBarCells - filled, '-') + "] ";
  const std::string number = std::to_string(clamped);
  return bar + std::string(3 - number.size(), ' ') + number + "% ";
}

}  // namespace

ConsoleProgress::ConsoleProgress(std::ostream& out, bool terminal, int columns)
    : out_(out), terminal_(terminal), columns_(std::max(columns, 20)) {}

const std::string& ConsoleProgress::TextOf(const ProgressWindowState& state) {
  if (textKnown_ && state.label1 == converted_.label1 && state.status == converted_.status &&
      state.dekNameVisible == converted_.dekNameVisible && state.dekName == converted_.dekName)
    return text_;
  converted_ = state;
  textKnown_ = true;
  // The labels come first: a line cut to the terminal's width keeps them.
  text_ = PrintableLines(Utf8FromGbk(state.label1));
  if (state.dekNameVisible && !state.dekName.empty()) text_ += "  " + Utf8FromGbk(state.dekName);
  // Blanks at either end belong to the window's layout, not to the text.
  const std::string status(TrimText(Utf8FromGbk(state.status)));
  if (!status.empty()) text_ += " │ " + status;
  std::replace(text_.begin(), text_.end(), '\n', ' ');
  return text_;
}

void ConsoleProgress::Draw(const ProgressWindowState& state) {
  if (state.caption != caption_) {
    caption_ = state.caption;
    Break();
    out_ << Utf8FromGbk(caption_) << "\n";
    shown_.clear();
  }
  const std::string& text = TextOf(state);
  if (!terminal_) {
    if (text == shown_) return;
    shown_ = text;
    out_ << text << "\n";
    out_.flush();
    return;
  }
  const std::string line =
      FitToWidth((state.barVisible ? Bar(state.percent) : std::string()) + text, columns_ - 1);
  if (line == shown_ && lineOpen_) return;
  // Blanks over what is left of a longer line before it: every console
  // understands them, where Windows consoles before Windows 10 print an
  // escape sequence as it is.
  const int width = DisplayWidth(line);
  const int left = lineOpen_ ? std::max(shownWidth_ - width, 0) : 0;
  shown_ = line;
  shownWidth_ = width;
  lineOpen_ = true;
  out_ << "\r" << line << std::string(static_cast<size_t>(left), ' ');
  out_.flush();
}

void ConsoleProgress::Break() {
  if (!lineOpen_) return;
  out_ << "\n";
  out_.flush();
  lineOpen_ = false;
}

}  // namespace xxj
