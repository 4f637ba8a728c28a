#pragma once
// The progress window's status line, as the routes tell it which
// installation and library they are serving.

#include <string>

namespace xxj {

class StatusLine {
 public:
  virtual ~StatusLine() = default;
  // Appends text to the status line, after replacing the line by four
  // blanks when reset is true; shown at once.
  virtual void AppendStatus(const std::string& text, bool reset) = 0;
};

}  // namespace xxj
