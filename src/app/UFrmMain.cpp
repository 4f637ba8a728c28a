#include "app/UFrmMain.h"

#include "support/base/TextEncoding.h"
#include "support/base/TextRoutines.h"

namespace xxj {

namespace {

// Above this per cent the bar is hidden: the phase is as good as done.
constexpr int kHideBarAbove = 98;

}  // namespace

Tfrmmain::Tfrmmain()
    : caption_(Gbk("自动导入信息价文件")),
      panel1Caption_(Gbk("请稍等")),
      label1Caption_(Gbk("正在准备数据...")),
      lblDekNameCaption_(Gbk("定额库名称")) {}

void Tfrmmain::SetCaption(const std::string& caption) {
  caption_ = caption;
  RepaintNow();
}

void Tfrmmain::SetApplicationHint(const std::string& hint) {
  if (hint == applicationHint_) return;
  applicationHint_ = hint;
  ShowApplicationHint();
}

void Tfrmmain::ShowApplicationHint() {
  label1Caption_ = applicationHint_;
}

void Tfrmmain::AppendStatus(const std::string& text, bool reset) {
  if (reset) panel1Caption_ = "    ";
  panel1Caption_ += text;
  RepaintNow();
}

void Tfrmmain::PackageStarted(const std::string& remark) {
  caption_ = Gbk("正在导入：") + remark;
  lblDekNameVisible_ = false;
  RepaintNow();
}

int ProgressPercent(uint32_t wParam) {
  const uint32_t lo = wParam & 0xFFFF;
  const uint32_t hi = wParam >> 16;
  if (lo == 0) return -1;
  // hi × 100 / lo in integers, a remainder of exactly one half going to
  // the even neighbour.
  const uint32_t scaled = hi * 100;
  uint32_t percent = scaled / lo;
  const uint32_t twiceRemainder = 2 * (scaled % lo);
  if (twiceRemainder > lo || (twiceRemainder == lo && percent % 2 == 1)) ++percent;
  return static_cast<int>(percent);
}

void Tfrmmain::WMImportProgress(uint32_t wParam, const char* text) {
  const int percent = ProgressPercent(wParam);
  if (percent >= 0) {
    // The bar's range is 0 to 100; a larger value shows a full bar.
    pgbMainPosition_ = percent > kProgressMax ? kProgressMax : percent;
    if (percent % 10 == 0 && view_ != nullptr) {
      view_->RepaintActiveForm();
      view_->RepaintProgressBar();
    }
    pgbMainVisible_ = percent <= kHideBarAbove;
  }
  if (text != nullptr) {
    const std::string whole = text;
    SetApplicationHint(whole);
    // A GBK character whose second byte is "|" does not split the text.
    const size_t bar = FindInGbk(whole, "|");
    if (bar != std::string::npos) {
      lblDekNameVisible_ = true;
      label1Caption_ = whole.substr(0, bar);
      lblDekNameCaption_ = whole.substr(bar + 1);
    } else {
      label1Caption_ = whole;
    }
  }
  if (view_ != nullptr) view_->ProcessMessages();
}

void Tfrmmain::FormActivate() {
  if (activated_ || run_ == nullptr) return;
  activated_ = true;
  outcome_ = run_->Run(selectionView_);
  // A run that could not prepare its packages leaves the window open until
  // the user closes it.
  terminated_ = outcome_.end != RunOutcome::End::Failed;
}

void Tfrmmain::RepaintNow() {
  if (view_ != nullptr) view_->Repaint();
}

}  // namespace xxj
