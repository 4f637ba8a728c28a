#pragma once
// The progress window, Tfrmmain, drawn with Qt: Panel1 with the status line
// and lblDekName, Label1 with the progress text, pgbMain at the bottom. It
// draws the window model and runs the model's run when told.

#include <QWidget>

#include "app/UFrmMain.h"

class QLabel;
class QProgressBar;

namespace xxj {

class QtMainWindow : public QWidget {
 public:
  // Layout at 96 dpi.
  static constexpr int kPanelHeight = 31;
  static constexpr int kBarHeight = 16;

  explicit QtMainWindow(Tfrmmain& model);

  // Takes over the model's state: captions, lblDekName, the bar, and
  // Label1's height, which fills the space the bar leaves.
  void Draw();

  QWidget* Panel1() const { return panel1_; }
  QLabel* Panel1Caption() const { return panel1Caption_; }
  QLabel* lblDekName() const { return lblDekName_; }
  QLabel* Label1() const { return label1_; }
  QProgressBar* pgbMain() const { return pgbMain_; }

  // The model's run (FormActivate); ends the application when the run asks
  // for it. Closing the window is refused while the run goes on.
  void Run();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  Tfrmmain& model_;
  QWidget* panel1_;
  QLabel* panel1Caption_;
  QLabel* lblDekName_;
  QLabel* label1_;
  QProgressBar* pgbMain_;
  bool centred_ = false;
  bool running_ = false;
};

}  // namespace xxj
