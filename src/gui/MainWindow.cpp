// Building the window: size and place, the font, the widgets in the stacking order of the
// window's design, and the menu bar.
#include "gui/MainWindow.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QScreen>

#include "app/Edit.h"
#include "gui/CanvasWidget.h"
#include "gui/ControlBinder.h"
#include "gui/MenuFill.h"
#include "gui/QtPlatform.h"
#include "gui/WindowSurface.h"

namespace ry {

namespace {

// The window's font is "MS Sans Serif" 8.25 bold; where that family is missing, the desktop's
// sans-serif stands in at the same size.
QFont windowFont() {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(8.25);
  font.setBold(true);
  font.setStretch(QFont::Condensed);
  return font;
}

// Labels are drawn on the window itself, under every other control: the opaque ones first, the
// transparent ones (the bar numbers over their yellow strip, "BPM" over the tempo) above them.
int stackingLayer(const Control& c) {
  if (c.kind() != ControlKind::Label) return 2;
  return c.transparent ? 1 : 0;
}

}  // namespace

MainWindow::MainWindow(Edit& edit, QtPlatform& platform)
    : edit_(edit),
      platform_(platform),
      scale_{edit.tx, edit.ty},
      surface_(new WindowSurface(scale_, this)),
      timer_(edit.stepTimer) {
  setWindowTitle(QString::fromStdString(edit_.windowCaption));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  surface_->setFont(windowFont());
  surface_->setFixedSize(scale_.px(Edit::kClientWidth), scale_.py(Edit::kClientHeight));
  setCentralWidget(surface_);
  buildControls();
  buildMenus();
  fitAndCentre();
  platform_.setOwner(this);
}

MainWindow::~MainWindow() {
  // The controls outlive the window: they must stop calling into widgets that are gone.
  for (Control* c : edit_.controls()) c->setObserver(nullptr);
  for (MenuItem* menu : {&edit_.fileMenu, &edit_.editMenu}) {
    menu->observer = nullptr;
    for (MenuItem* item : menu->items()) item->observer = nullptr;
  }
  platform_.setOwner(nullptr);
}

QWidget* MainWindow::widgetOf(const Control& control) const {
  const auto it = widgets_.find(&control);
  return it == widgets_.end() ? nullptr : it->second;
}

void MainWindow::buildControls() {
  const std::vector<Control*> controls = edit_.controls();
  for (int layer = 0; layer <= 2; ++layer) {
    for (Control* c : controls) {
      if (stackingLayer(*c) != layer) continue;
      QWidget* container = c->parent() != nullptr ? widgetOf(*c->parent()) : surface_;
      if (c->kind() == ControlKind::Shape) {
        surface_->addShape(static_cast<const Shape&>(*c));
        c->setObserver([s = surface_] { s->update(); });
        continue;
      }
      if (c->kind() == ControlKind::Line) {
        // Lines are drawn by the picture box that holds them.
        auto* canvas = qobject_cast<CanvasWidget*>(container);
        if (canvas == nullptr) continue;
        canvas->addLine(static_cast<const Line&>(*c));
        c->setObserver([canvas] { canvas->update(); });
        continue;
      }
      widgets_[c] = buildWidget(*c, container, scale_);
    }
  }
}

void MainWindow::buildMenus() {
  addMenu(edit_.fileMenu);
  addMenu(edit_.editMenu);
}

void MainWindow::addMenu(MenuItem& model) {
  QMenu* menu = menuBar()->addMenu(QString::fromStdString(model.caption()));
  fillMenu(*menu, model);
  connect(menu, &QMenu::triggered, this, [](QAction* action) {
    if (MenuItem* item = menuItemOf(action)) item->userClick();
  });
  auto refill = [menu, &model] {
    menu->setTitle(QString::fromStdString(model.caption()));
    fillMenu(*menu, model);
  };
  model.observer = refill;
  for (MenuItem* item : model.items()) item->observer = refill;
}

void MainWindow::fitAndCentre() {
  // The client area is fixed; the window is exactly the menu bar over it.
  setFixedSize(sizeHint());
  if (const QScreen* s = screen()) {
    const QRect available = s->availableGeometry();
    move(available.center() - QPoint(width() / 2, height() / 2));
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Closing the window is "Exit": nothing is asked and nothing saved.
  if (!closing_) {
    closing_ = true;
    edit_.shell.exitProgram();
  }
  event->accept();
}

}  // namespace ry
