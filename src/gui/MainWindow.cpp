// Building the window: size and place, the font, the widgets in the stacking order of the
// window's design, and the menu bar.
#include "gui/MainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDropEvent>
#include <QIcon>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include "app/files/FileDrop.h"
#include "app/window/Edit.h"
#include "app/window/KeyMap.h"
#include "gui/CanvasWidget.h"
#include "gui/ControlBinder.h"
#include "gui/KeyCodes.h"
#include "gui/MenuFill.h"
#include "gui/MouseCodes.h"
#include "gui/QtPlatform.h"
#include "gui/StepGridWidget.h"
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

// A menu bar title: the caption with the toolkit's mnemonic on its first letter (Alt+F: File).
QString menuTitle(const std::string& caption) {
  return QLatin1Char('&') + QString::fromStdString(caption);
}

// The first local file of a kind the window opens, or "".
std::string droppableFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return {};
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    const std::string path = url.toLocalFile().toStdString();
    if (droppedFileKind(path) != DroppedFileKind::None) return path;
  }
  return {};
}

// How long a pad played from its key shows pressed.
constexpr int kPadFlashMs = 120;

}  // namespace

MainWindow::MainWindow(Edit& edit, QtPlatform& platform)
    : edit_(edit),
      platform_(platform),
      scale_{edit.tx, edit.ty},
      surface_(new WindowSurface(scale_, this)),
      timer_(edit.stepTimer) {
  setWindowTitle(QString::fromStdString(edit_.windowCaption));
  // The desktop entry's name lets the desktop show the window under the entry's name and icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("rytmora"));
  setWindowIcon(
      QIcon::fromTheme(QStringLiteral("rytmora"), QIcon(QStringLiteral(":/rytmora/rytmora.svg"))));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  surface_->setFont(windowFont());
  surface_->setFixedSize(scale_.px(Edit::kClientWidth), scale_.py(Edit::kClientHeight));
  setCentralWidget(surface_);
  buildControls();
  buildMenus();
  fitAndCentre();
  platform_.setOwner(this);
  edit_.help.addLibrary({"Qt", qVersion()});
  // Clicks on the window's background take the focus from the controls, and the window opens
  // with none focused: Space plays until a control that uses Space is chosen.
  surface_->setFocusPolicy(Qt::ClickFocus);
  surface_->setFocus();
  setAcceptDrops(true);
  qApp->installEventFilter(this);
}

MainWindow::~MainWindow() {
  // The controls outlive the window: they must stop calling into widgets that are gone.
  for (Control* c : edit_.controls()) c->setObserver(nullptr);
  qApp->removeEventFilter(this);
  for (MenuItem* menu : edit_.menuBarMenus()) {
    menu->observer = nullptr;
    forEachItem(*menu, [](MenuItem& item) { item.observer = nullptr; });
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
      QWidget* widget = c == &edit_.gridPanel
                            ? bindWidget(*c, new StepGridWidget(edit_, scale_, container), scale_)
                            : buildWidget(*c, container, scale_);
      widgets_[c] = widget;
      controls_[widget] = c;
    }
  }
  // Tab from "Store ---->" goes on to the slots it stores into, then to Play.
  QWidget* previous = widgetOf(edit_.storeButton);
  for (const PushButton& slot : edit_.slotButton) {
    QWidget* next = widgetOf(slot);
    if (previous != nullptr && next != nullptr) QWidget::setTabOrder(previous, next);
    previous = next;
  }
  if (previous != nullptr && widgetOf(edit_.playButton) != nullptr)
    QWidget::setTabOrder(previous, widgetOf(edit_.playButton));
  std::vector<QWidget*> rows;
  for (const Canvas& row : edit_.gridRow) rows.push_back(widgetOf(row));
  static_cast<StepGridWidget*>(widgetOf(edit_.gridPanel))->takeRows(rows);
}

void MainWindow::buildMenus() {
  for (MenuItem* model : edit_.menuBarMenus()) {
    QMenu* menu = menuBar()->addMenu(menuTitle(model->caption()));
    fillMenu(*menu, *model);
    connect(menu, &QMenu::triggered, this, [](QAction* action) {
      if (MenuItem* item = menuItemOf(action)) item->userClick();
    });
    // Items made later (a submenu's recent files) are watched from the next refill on.
    auto refill = std::make_shared<std::function<void()>>();
    *refill = [menu, model, weak = std::weak_ptr<std::function<void()>>(refill)] {
      menu->setTitle(menuTitle(model->caption()));
      fillMenu(*menu, *model);
      if (const auto self = weak.lock()) {
        // Only new items: an observer may be running this very refill.
        forEachItem(*model, [&self](MenuItem& item) {
          if (!item.observer) item.observer = [self] { (*self)(); };
        });
      }
    };
    model->observer = [refill] { (*refill)(); };
    forEachItem(*model, [&refill](MenuItem& item) { item.observer = [refill] { (*refill)(); }; });
  }
}

void MainWindow::fitAndCentre() {
  // The client area is fixed; the window is exactly the menu bar over it.
  setFixedSize(sizeHint());
  if (const QScreen* s = screen()) {
    const QRect available = s->availableGeometry();
    move(available.center() - QPoint(width() / 2, height() / 2));
  }
}

const Control* MainWindow::controlOf(const QWidget* widget) const {
  for (; widget != nullptr && widget != surface_; widget = widget->parentWidget()) {
    const auto it = controls_.find(widget);
    if (it != controls_.end()) return it->second;
  }
  return nullptr;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  // Only this window's own widgets; menus, pop-ups and dialogs keep their keys.
  if (widget == nullptr || widget->window() != this) return false;
  switch (event->type()) {
    case QEvent::KeyPress:
      return handleKey(watched, static_cast<QKeyEvent&>(*event));
    case QEvent::KeyRelease:
      if (isFirstDelivery(watched)) {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        repeats_.release(key.key(), key.timestamp(), key.isAutoRepeat());
      }
      return false;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return handleDrag(watched, *event);
    default:
      return false;
  }
}

bool MainWindow::isFirstDelivery(QObject* watched) const {
  // A key the focused widget leaves goes on to its parents; it is decided once, on the way in.
  QWidget* focus = QApplication::focusWidget();
  return watched == (focus != nullptr ? static_cast<const QObject*>(focus) : this);
}

bool MainWindow::handleKey(QObject* watched, QKeyEvent& event) {
  if (!isFirstDelivery(watched)) return false;
  QWidget* focus = QApplication::focusWidget();
  const bool repeat = repeats_.press(event.key(), event.timestamp(), event.isAutoRepeat());
  FocusKind kind = FocusKind::Free;
  const Control* control = nullptr;
  if (focus != nullptr && focus != surface_ && focus != this) {
    control = controlOf(focus);
    // A widget of the toolkit's own (the menu bar in its keyboard mode) keeps every key.
    kind = control != nullptr ? focusKindOf(control) : FocusKind::TakesText;
  }
  int modifiers = shiftCode(event.modifiers());
  if (event.modifiers() & Qt::MetaModifier) modifiers |= kMetaModifier;
  const KeyStroke stroke{windowsKeyCode(event.key()), modifiers, repeat};
  // The grid's own keys (arrows, Enter) come first while it (the panel or a row) has the focus.
  const bool onGrid =
      control != nullptr && (control == &edit_.gridPanel || control->parent() == &edit_.gridPanel);
  if (onGrid && edit_.gridCursor.pressKey(stroke)) {
    event.accept();
    return true;
  }
  if (opensContextMenu(stroke)) {
    for (int p = 0; p < kPads; ++p) {
      if (control != &edit_.padButton[p]) continue;
      edit_.pads.openSoundMenu(p);
      event.accept();
      return true;
    }
  }
  const KeyAction action = pressKey(edit_, stroke, kind);
  if (action.kind == KeyAction::PassOn) return false;
  if (action.kind == KeyAction::Pad) showPadPressed(action.pad);
  if (action.kind == KeyAction::Press) {
    // Enter presses what Space pressed before Space became Play's everywhere.
    if (auto* button = qobject_cast<QAbstractButton*>(focus)) {
      if (button->isEnabled()) button->animateClick();
    } else if (auto* chooser = qobject_cast<QComboBox*>(focus)) {
      chooser->showPopup();
    } else {
      return false;
    }
  }
  event.accept();
  return true;
}

void MainWindow::showPadPressed(int pad) {
  QPointer<QPushButton> button = qobject_cast<QPushButton*>(widgetOf(edit_.padButton[pad]));
  if (!button || !button->isEnabled()) return;
  button->setDown(true);
  QTimer::singleShot(kPadFlashMs, button, [button] {
    if (button) button->setDown(false);
  });
}

DropTarget MainWindow::dropTargetAt(QWidget* under) const {
  // The widget under the pointer may be a part of a control's widget (a chooser's line edit).
  for (QWidget* w = under; w != nullptr && w != this; w = w->parentWidget()) {
    for (int c = 0; c < kChannels; ++c) {
      if (widgetOf(edit_.soundChooser[c]) == w) return {DropTarget::On::SoundChooser, c};
    }
    for (int p = 0; p < kPads; ++p) {
      if (widgetOf(edit_.padButton[p]) == w) return {DropTarget::On::Pad, p};
    }
  }
  return {};
}

bool MainWindow::handleDrag(QObject* watched, QEvent& event) {
  auto& drop = static_cast<QDropEvent&>(event);
  const std::string path = droppableFile(drop.mimeData());
  // Other drags (text onto the pattern name) go on as the widgets take them.
  if (path.empty()) return false;
  drop.setDropAction(Qt::CopyAction);
  drop.accept();
  if (event.type() == QEvent::Drop) {
    DropTarget target;
    if (auto* widget = qobject_cast<QWidget*>(watched)) {
      const QPoint global = widget->mapToGlobal(drop.position().toPoint());
      target = dropTargetAt(QApplication::widgetAt(global));
    }
    // Opened once the drop is over: the reader may show a message, which must not hold up the
    // program the file came from.
    QTimer::singleShot(0, this, [this, path, target] { openDroppedFile(edit_, path, target); });
  }
  return true;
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
