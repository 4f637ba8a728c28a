#include "QtTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QRawFont>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "ui/qt/FontAliases.h"

namespace xxj::testing {
namespace {

// The widgets need a QApplication; tests run without a display.
class QtApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ASSERT_TRUE(InstallFontAliases());
    application_ = std::make_unique<QApplication>(argc_, argv_);
  }
  void TearDown() override { application_.reset(); }

 private:
  int argc_ = 1;
  char name_[8] = "test_qt";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> application_;
};

[[maybe_unused]] const ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace

QString SaveScreenshot(QWidget& window, const std::string& name) {
  const QString folder = QStringLiteral(XXJ_SCREENSHOT_DIR);
  QDir().mkpath(folder);
  const QString path = folder + QLatin1Char('/') + QString::fromStdString(name) + ".png";
  EXPECT_TRUE(window.grab().save(path)) << path.toStdString();
  return path;
}

void WhenModalShown(std::function<void(QWidget& window)> action) {
  // Polled from the event loop of the modal window itself: the action runs
  // after the window is shown and its show event has set the focus.
  auto* timer = new QTimer(qApp);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, action = std::move(action)] {
    QWidget* modal = QApplication::activeModalWidget();
    // Active too: keys go to the focus only once the window is active.
    if (modal == nullptr || !modal->isVisible() || !modal->isActiveWindow()) return;
    timer->stop();
    timer->deleteLater();
    action(*modal);
  });
  timer->start();
}

bool FontHasGlyphs(const QWidget& widget, const QString& text) {
  const QRawFont font = QRawFont::fromFont(widget.font());
  for (const char32_t c : text.toUcs4()) {
    if (c == U'\n' || c == U'\t') continue;
    if (!font.supportsCharacter(c)) return false;
  }
  return true;
}

}  // namespace xxj::testing
