// Accessible interfaces of the grid, its cells and the sliders. Cells have no widget of their own:
// the grid makes their interfaces when asked, registers them with Qt and drops them with itself.
#include "gui/GridAccessible.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QPointer>
#include <array>

#include "app/window/AccessibleNames.h"
#include "app/window/Edit.h"
#include "gui/StepGridWidget.h"
#include "gui/ValueScrollBar.h"

namespace ry {

namespace {

// One child interface per cell. ids_ in StepGridAccessible has exactly this many slots.
constexpr int kCells = kChannels * kSteps;

class StepGridAccessible;

// One cell: child index c * 32 + s of the grid.
class StepCellAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  // The grid is held through a QPointer, so once the grid widget is gone every method below
  // returns an empty result, and isValid reports false.
  StepCellAccessible(StepGridWidget* grid, int c, int s) : grid_(grid), c_(c), s_(s) {}

  bool isValid() const override { return !grid_.isNull(); }
  // A cell has no QObject of its own, so assistive tools reach it only through the grid's
  // interface, which parent() returns.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return grid_ ? grid_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return grid_ ? QAccessible::queryAccessibleInterface(grid_.data()) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

  // Only the name is answered. It is built afresh from the grid's Edit on each call, so it always
  // matches the current model.
  QString text(QAccessible::Text t) const override {
    if (!grid_ || t != QAccessible::Name) return {};
    return QString::fromStdString(stepCellName(grid_->edit(), c_, s_));
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!grid_) return {};
    // cellRect is in grid coordinates and only its top-left corner is mapped to the screen. For
    // example, a cell at (10,20) in a grid whose corner is at (100,200) on screen reports
    // (110,220) with the same size.
    const QRect cell = grid_->cellRect(c_, s_);
    return {grid_->mapToGlobal(cell.topLeft()), cell.size()};
  }
  QAccessible::Role role() const override { return QAccessible::Cell; }
  QAccessible::State state() const override {
    QAccessible::State st;
    if (!grid_) return st;
    const Edit& e = grid_->edit();
    st.focusable = true;
    st.focused = e.gridCursor.shown() && e.gridCursor.row() == c_ && e.gridCursor.step() == s_;
    st.checkable = true;
    // A step counts as checked only when stepOn holds exactly 1; any other value reports
    // unchecked.
    st.checked = e.channels[c_].stepOn[s_] == 1;
    return st;
  }

  // The action interface is the only extra interface this cell offers; every other type gets
  // nullptr.
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                : nullptr;
  }
  QStringList actionNames() const override { return {toggleAction()}; }
  void doAction(const QString& name) override {
    if (!grid_ || name != toggleAction()) return;
    GridCursor& cursor = grid_->edit().gridCursor;
    // toggleStep takes no cell, so the cursor is moved onto this cell first, and the toggle then
    // lands on the cell the tool asked for.
    cursor.moveTo(c_, s_);
    cursor.toggleStep();
  }
  QStringList keyBindingsForAction(const QString& name) const override {
    return name == toggleAction() ? QStringList{QStringLiteral("Return")} : QStringList{};
  }

 private:
  QPointer<StepGridWidget> grid_;
  int c_, s_;
};

class StepGridAccessible : public QAccessibleWidget {
 public:
  explicit StepGridAccessible(StepGridWidget* grid)
      : QAccessibleWidget(grid, QAccessible::Table), grid_(grid) {}
  // Deletes every cell interface registered by child(). An id of 0 marks a slot that was never
  // made, because ids_ starts zero-filled.
  ~StepGridAccessible() override {
    for (QAccessible::Id id : ids_) {
      if (id != 0) QAccessible::deleteAccessibleInterface(id);
    }
  }

  // The cells stand for the rows, whose widgets only paint.
  int childCount() const override { return kCells; }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= kCells) return nullptr;
    // Cell interfaces are made lazily on first request and registered with Qt. ids_ is mutable
    // because child() is const. Index 70 with 32 steps gives row 70 / 32 = 2 and step 70 % 32 = 6.
    if (ids_[index] == 0) {
      ids_[index] = QAccessible::registerAccessibleInterface(
          new StepCellAccessible(grid_, index / kSteps, index % kSteps));
    }
    return QAccessible::accessibleInterface(ids_[index]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (int i = 0; i < kCells; ++i) {
      // Only cells that were already made can match; any other interface gives -1.
      if (ids_[i] != 0 && QAccessible::accessibleInterface(ids_[i]) == child) return i;
    }
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    int c = 0, s = 0;
    // Qt passes screen coordinates, which are mapped into the grid before the lookup. A point
    // outside every cell gives nullptr.
    if (!grid_->cellAt(grid_->mapFromGlobal(QPoint(x, y)), c, s)) return nullptr;
    return child(c * kSteps + s);
  }
  // The cell under the step cursor has the focus; there is none while the cursor is hidden.
  QAccessibleInterface* focusChild() const override {
    const GridCursor& cursor = grid_->edit().gridCursor;
    if (!cursor.shown()) return nullptr;
    return child(cursor.row() * kSteps + cursor.step());
  }

 private:
  StepGridWidget* grid_;
  mutable std::array<QAccessible::Id, kCells> ids_{};
};

class ValueScrollBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit ValueScrollBarAccessible(ValueScrollBar* bar)
      : QAccessibleWidget(bar, QAccessible::Slider), bar_(bar) {}

  // The name comes from the control's tool tip. The value text uses valueText when the control has
  // one, and otherwise the raw number.
  QString text(QAccessible::Text t) const override {
    const ScrollBar& control = bar_->control();
    if (t == QAccessible::Name) return QString::fromStdString(control.toolTip());
    if (t == QAccessible::Value) {
      return control.valueText ? QString::fromStdString(control.valueText(control.value()))
                               : QString::number(control.value());
    }
    return QAccessibleWidget::text(t);
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  // In the slider's unit (dB, percent, Hz, BPM), so a screen reader says "120" at 120 BPM.
  QVariant currentValue() const override {
    const ScrollBar& bar = bar_->control();
    return bar.inUnits(bar.value());
  }
  // Set as the user sets it, so the same handlers run.
  void setCurrentValue(const QVariant& value) override {
    ScrollBar& bar = bar_->control();
    // fromUnits turns the unit value back into the bar's raw value. A QVariant that does not hold
    // a number converts to 0.0 before the conversion.
    bar.userSetValue(bar.fromUnits(value.toDouble()));
  }
  QVariant maximumValue() const override { return bar_->control().inUnits(bar_->control().max()); }
  QVariant minimumValue() const override { return bar_->control().inUnits(bar_->control().min()); }
  QVariant minimumStepSize() const override {
    const ScrollBar& bar = bar_->control();
    // The unit span covered by one raw step. Raw 0..200 covering 0..100 % gives 0.5. An empty or
    // reversed range gives 1.0, so the division never meets a zero.
    return bar.max() > bar.min()
               ? (bar.inUnits(bar.max()) - bar.inUnits(bar.min())) / (bar.max() - bar.min())
               : 1.0;
  }

 private:
  ValueScrollBar* bar_;
};

// Qt calls the factory with class names. qobject_cast confirms the object really is that class
// before an interface is built for it.
QAccessibleInterface* accessibleFactory(const QString& key, QObject* object) {
  if (key == QLatin1String("ry::StepGridWidget")) {
    if (auto* grid = qobject_cast<StepGridWidget*>(object)) return new StepGridAccessible(grid);
  }
  if (key == QLatin1String("ry::ValueScrollBar")) {
    if (auto* bar = qobject_cast<ValueScrollBar*>(object)) return new ValueScrollBarAccessible(bar);
  }
  return nullptr;
}

}  // namespace

void installAccessibleFactory() {
  static bool installed = false;
  // The static flag makes every call after the first return before it can install the factory
  // again.
  if (installed) return;
  installed = true;
  QAccessible::installFactory(accessibleFactory);
}

void announceCell(StepGridWidget& grid, int c, int s, bool moved) {
  // Without an active assistive tool, it returns before any cell interface would be created just
  // to announce.
  if (!QAccessible::isActive()) return;
  QAccessibleInterface* gridInterface = QAccessible::queryAccessibleInterface(&grid);
  if (gridInterface == nullptr) return;
  // child() creates and registers the cell's interface if this is the first time it is asked for.
  QAccessibleInterface* cell = gridInterface->child(c * kSteps + s);
  if (cell == nullptr) return;
  if (moved) {
    QAccessibleEvent focus(cell, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
    return;
  }
  // The State here acts as a mask of what changed: only the checked flag is marked. A NameChanged
  // event follows so tools read the cell's name again.
  QAccessible::State changed;
  changed.checked = true;
  QAccessibleStateChangeEvent state(cell, changed);
  QAccessible::updateAccessibility(&state);
  QAccessibleEvent name(cell, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&name);
}

}  // namespace ry
