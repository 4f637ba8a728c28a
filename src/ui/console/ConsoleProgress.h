#pragma once
// The progress window on a terminal. Its caption, which names the package
// being imported, is a line of its own whenever it changes. The rest is, on
// a terminal, one line that rewrites itself: a bar while the window shows
// one, Label1's text and lblDekName's, then the status. Written to a file or a
// pipe, it is one line per change of those texts, and no bar.

#include <iosfwd>
#include <string>

namespace xxj {

// What the progress window shows, texts in GBK.
struct ProgressWindowState {
  std::string caption;  // the window's: which package is being imported
  std::string status;   // Panel1's caption
  std::string label1;
  bool dekNameVisible = false;
  std::string dekName;
  bool barVisible = false;
  int percent = 0;
};

class ConsoleProgress {
 public:
  // columns: the terminal's width; ignored when not a terminal.
  ConsoleProgress(std::ostream& out, bool terminal, int columns);

  void Draw(const ProgressWindowState& state);
  // Ends a line that is being rewritten, so other output starts on a fresh
  // line and the last progress stays readable above it.
  void Break();

 private:
  // The labels and the status as the terminal shows them.
  const std::string& TextOf(const ProgressWindowState& state);

  std::ostream& out_;
  bool terminal_;
  int columns_;
  std::string caption_;  // the caption last written
  std::string shown_;    // the line or text last written
  int shownWidth_ = 0;   // the columns of the line last written
  // Most progress messages move the bar alone: the texts last converted
  // for the terminal, from the GBK texts they were made of.
  ProgressWindowState converted_;
  std::string text_;
  bool textKnown_ = false;
  bool lineOpen_ = false;
};

}  // namespace xxj
