// The program's one window on screen: a fixed-size Qt main window holding one widget per control
// of the Edit model, the menu bar, and the driver of the step clock's timer. Keys and dropped
// files reach the model here: which key means what is the model's to decide (app/KeyMap).
#pragma once

#include <QKeyEvent>
#include <QMainWindow>
#include <unordered_map>

#include "app/files/FileDrop.h"
#include "app/window/KeyMap.h"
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
  // Sees the keys and drags of every widget of the window before the widget does.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildControls();
  void buildMenus();
  // A menu of the menu bar, kept in step with its model.
  void addMenu(MenuItem& model);
  void fitAndCentre();
  bool handleKey(QObject* watched, QKeyEvent& event);
  bool isFirstDelivery(QObject* watched) const;
  bool handleDrag(QObject* watched, QEvent& event);
  // The sound chooser or pad a file dropped on `under` replaces the sound of, if any.
  DropTarget dropTargetAt(QWidget* under) const;
  // The control shown by a widget or by the nearest of its parents that shows one.
  const Control* controlOf(const QWidget* widget) const;
  void showPadPressed(int pad);

  Edit& edit_;
  QtPlatform& platform_;
  TwipScale scale_;
  WindowSurface* surface_;
  std::unordered_map<const Control*, QWidget*> widgets_;
  std::unordered_map<const QWidget*, const Control*> controls_;
  QtTimerDriver timer_;
  bool closing_ = false;
  AutoRepeatFilter repeats_;
};

}  // namespace ry
