/*
 * Forwards non-empty trace lines to the machine's SendTrace, converting GBK text to UTF-16 first;
 * an empty line is dropped before any conversion.
 */
#include "support/services/Trace.h"

#include <string>

#include "platform/Machine.h"
#include "support/base/TextEncoding.h"

namespace xxj {

void TraceLine(Machine& machine, std::u16string_view text) {
  if (text.empty()) return;
  machine.SendTrace(std::u16string(text));
}

void TraceLine(Machine& machine, std::string_view gbkText) {
  if (gbkText.empty()) return;
  TraceLine(machine, Utf16FromGbk(gbkText));
}

}  // namespace xxj
