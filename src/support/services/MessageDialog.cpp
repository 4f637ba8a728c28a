/*
 * Turns message-box flags and a text into a fixed dialog layout, then either shows it through a
 * user interface or, without one, returns the layout's default answer. The flag bits are decoded
 * into an icon, a button set and a focused button. The layout is computed from the text's measured
 * extent. ShowErrorAndAbort shows an error box and then ends the caller through Abort.
 */
#include "support/services/MessageDialog.h"

#include <algorithm>

#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"
#include "support/services/UserInterface.h"

namespace xxj {
namespace {

constexpr int kMarginX = 16;
constexpr int kMarginY = 10;
constexpr int kIconSize = 32;
constexpr int kButtonWidth = 65;
constexpr int kButtonHeight = 23;
constexpr int kButtonSpacing = 8;

DialogIcon IconOf(uint32_t flags) {
  // Only bits 4 to 7 are looked at; any value not listed gives no icon.
  switch (flags & 0xF0) {
    case kMbIconWarning:
      return DialogIcon::Warning;
    case kMbIconError:
      return DialogIcon::Error;
    case kMbIconQuestion:
      return DialogIcon::Question;
    case kMbIconInformation:
      return DialogIcon::Information;
    default:
      return DialogIcon::None;
  }
}

std::vector<int> ButtonResultsOf(uint32_t flags) {
  // Any value in the low four bits that is not listed falls back to a single OK button.
  switch (flags & 0xF) {
    case kMbOkCancel:
      return {kIdOk, kIdCancel};
    case kMbAbortRetryIgnore:
      return {kIdAbort, kIdRetry, kIdIgnore};
    case kMbYesNoCancel:
      return {kIdYes, kIdNo, kIdCancel};
    case kMbYesNo:
      return {kIdYes, kIdNo};
    case kMbRetryCancel:
      return {kIdRetry, kIdCancel};
    case kMbAbortIgnore:
      return {kIdAbort, kIdIgnore};
    default:
      return {kIdOk};
  }
}

std::string ButtonCaption(int result) {
  switch (result) {
    case kIdOk:
      return Gbk("确定");
    case kIdCancel:
      return Gbk("取消");
    case kIdAbort:
      return Gbk("终止");
    case kIdRetry:
      return Gbk("重试");
    case kIdIgnore:
      return Gbk("忽略");
    case kIdYes:
      return Gbk("是");
    case kIdNo:
      return Gbk("否");
    default:
      return {};
  }
}

}  // namespace

// The focus index is checked against buttons, so an out-of-range value falls through to tab order.
// kIdCancel is reached only for a model with no buttons, which BuildMessageDialog never builds.
int MessageDialogModel::DefaultResult() const {
  if (focusButton >= 0 && focusButton < static_cast<int>(buttons.size()))
    return buttons[focusButton].result;
  if (!tabOrder.empty()) return buttons[tabOrder.front()].result;
  return kIdCancel;
}

MessageDialogModel BuildMessageDialog(const std::string& text, const std::string& caption,
                                      uint32_t flags, const MeasureDialogText& measure) {
  MessageDialogModel model;
  model.caption = caption;
  model.text = text;
  model.fontName = Gbk("宋体");
  model.fontPointSize = 9;

  // Without a measuring function (no user interface) the text counts as 0 by 0. The layout is then
  // used only for its default result.
  const TextExtent measured = measure ? measure(text) : TextExtent{};
  int w = measured.width;
  int h = measured.height;
  model.icon = IconOf(flags);
  if (model.icon != DialogIcon::None) {
    // For example, text measuring 200 by 13 with an icon gives h = max(13, 32) + 5 = 37 and w =
    // 240.
    h = std::max(h, kIconSize) + 5;
    w += 40;
    model.iconBounds = {kMarginX, kMarginY, kIconSize, kIconSize};
  }

  const std::vector<int> results = ButtonResultsOf(flags);
  const int count = static_cast<int>(results.size());
  // Three buttons take 3 * 65 + 2 * 8 = 211 pixels.
  const int buttonsWidth = count * kButtonWidth + (count - 1) * kButtonSpacing;
  model.clientWidth = std::max(w, buttonsWidth) + 2 * kMarginX;
  // Continuing the example: clientWidth = max(240, 211) + 32 = 272 and clientHeight = 37 + 30 + 23
  // = 90.
  model.clientHeight = h + 3 * kMarginY + kButtonHeight;

  // The label keeps its measured size; with an icon it moves right of it and
  // slightly down, to sit level with the icon's middle.
  const int textTop = model.icon != DialogIcon::None ? 15 : kMarginY;
  // The label's left edge is w minus the measured width plus the margin, which is 56 with an icon
  // (40 + 16) and 16 without.
  model.textBounds = {w - measured.width + kMarginX, textTop, measured.width, measured.height};

  const int buttonsTop = h + 20;
  // The buttons are centred: (272 - 211) / 2 = 30 in the example.
  int left = (model.clientWidth - buttonsWidth) / 2;
  for (const int result : results) {
    model.buttons.push_back(
        {ButtonCaption(result), result, {left, buttonsTop, kButtonWidth, kButtonHeight}});
    left += kButtonWidth + kButtonSpacing;
  }
  for (int i = 0; i < count; ++i) model.tabOrder.push_back(i);
  // OK/Cancel boxes put Cancel first in tab order.
  if ((flags & 0xF) == kMbOkCancel) model.tabOrder = {1, 0};

  // Bits 8 to 11 give a button index: kMbDefButton2 gives 1. An index past the last button gives
  // -1, so kMbDefButton3 on OK/Cancel falls back to tab order and answers Cancel.
  const int focus = static_cast<int>((flags >> 8) & 0xF);
  model.focusButton = focus < count ? focus : -1;
  return model;
}

int MessageDialog(UserInterface* ui, const std::string& text, const std::string& caption,
                  uint32_t flags) {
  if (ui == nullptr) return BuildMessageDialog(text, caption, flags, nullptr).DefaultResult();
  const MessageDialogModel model = BuildMessageDialog(
      text, caption, flags, [ui](const std::string& t) { return ui->MeasureDialogText(t); });
  return ui->ShowDialog(model);
}

int ShowMessageDialog(UserInterface* ui, const std::string& text, const std::string& caption,
                      uint32_t flags) {
  // Pending messages are handled before the dialog is built and shown.
  if (ui != nullptr) ui->ProcessMessages();
  return MessageDialog(ui, text, caption, flags);
}

void ShowErrorDialog(UserInterface* ui, const std::string& text, const std::string& caption) {
  ShowMessageDialog(ui, text, caption, kMbIconError);
}

void ShowErrorAndAbort(UserInterface* ui, const std::string& text, const std::string& caption) {
  ShowErrorDialog(ui, text, caption);
  // Abort is called only after the user has closed the error box.
  Abort(text);
}

}  // namespace xxj
