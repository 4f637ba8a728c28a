#include "app/UFrmMain.h"

#include "support/TextEncoding.h"

namespace xxj {

namespace {
Tfrmmain* gMainWindow = nullptr;
}  // namespace

Tfrmmain::Tfrmmain() : caption_(Gbk("自动导入信息价文件")), panel1Caption_(Gbk("请稍等")) {}

void Tfrmmain::SetCaption(const std::string& caption) {
  caption_ = caption;
  RepaintNow();
}

void Tfrmmain::AppendStatus(const std::string& text, bool reset) {
  if (reset) panel1Caption_ = "    ";
  panel1Caption_ += text;
  RepaintNow();
}

void Tfrmmain::RepaintNow() {
  if (view_ != nullptr) view_->Repaint();
}

Tfrmmain* MainWindow() { return gMainWindow; }

ScopedMainWindow::ScopedMainWindow(Tfrmmain& window) : previous_(gMainWindow) {
  gMainWindow = &window;
}

ScopedMainWindow::~ScopedMainWindow() { gMainWindow = previous_; }

}  // namespace xxj
