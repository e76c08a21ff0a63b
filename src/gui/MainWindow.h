// The program's one window on screen: a fixed-size Qt main window holding one widget per control
// of the Edit model, the File menu, and the driver of the step clock's timer.
#pragma once

#include <QMainWindow>
#include <unordered_map>

#include "gui/QtTimerDriver.h"
#include "gui/ViewUnits.h"

namespace ry {

class Control;
class MenuItem;
class Edit;
class QtPlatform;
class WindowSurface;

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  // Builds the widgets from the controls as they stand (normally after startup has run) and
  // keeps them in step from then on. Becomes the owner of the platform's dialogs.
  MainWindow(Edit& edit, QtPlatform& platform);
  ~MainWindow() override;

  // The widget showing `control`, or nullptr for controls drawn by their container.
  QWidget* widgetOf(const Control& control) const;
  const TwipScale& scale() const { return scale_; }
  const QtTimerDriver& timerDriver() const { return timer_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildControls();
  void buildMenus();
  // A menu of the menu bar, kept in step with its model.
  void addMenu(MenuItem& model);
  void fitAndCentre();

  Edit& edit_;
  QtPlatform& platform_;
  TwipScale scale_;
  WindowSurface* surface_;
  std::unordered_map<const Control*, QWidget*> widgets_;
  QtTimerDriver timer_;
  bool closing_ = false;
};

}  // namespace ry
