// The grid's focus, the drawing of the step cursor and what assistive tools are told when it
// moves or its step changes.
#include "gui/StepGridWidget.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QPainter>

#include "app/window/AccessibleNames.h"
#include "app/window/Edit.h"
#include "gui/GridAccessible.h"

namespace ry {

namespace {

// The step cursor: a frame two pixels wide around the cell, in black, which nothing else on the
// grid uses (the play cursor is dark blue, the dots red, the step lines grey).
const QColor kCursorColour(0, 0, 0);

// Lies over the rows and draws only the cursor; the mouse goes through it to the rows.
class CursorOverlay : public QWidget {
 public:
  explicit CursorOverlay(StepGridWidget& grid) : QWidget(&grid), grid_(grid) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const GridCursor& cursor = grid_.edit().gridCursor;
    if (!cursor.shown()) return;
    QPainter painter(this);
    painter.setPen(QPen(kCursorColour, 2));
    painter.setBrush(Qt::NoBrush);
    // The pen straddles the path: the frame lies on the cell's edge, one pixel each side.
    painter.drawRect(grid_.cellRect(cursor.row(), cursor.step()));
  }

 private:
  StepGridWidget& grid_;
};

}  // namespace

StepGridWidget::StepGridWidget(Edit& edit, const TwipScale& scale, QWidget* parent)
    : CanvasWidget(edit.gridPanel, scale, parent), edit_(edit) {
  installAccessibleFactory();
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(QString::fromStdString(stepGridName()));
  edit_.gridCursor.onChange = [this] { cursorChanged(); };
}

StepGridWidget::~StepGridWidget() {
  edit_.gridCursor.onChange = nullptr;
}

void StepGridWidget::takeRows(const std::vector<QWidget*>& rows) {
  for (QWidget* row : rows) row->installEventFilter(this);
  overlay_ = new CursorOverlay(*this);
  overlay_->setGeometry(rect());
  overlay_->raise();
  overlay_->show();
}

QRect StepGridWidget::cellRect(int c, int s) const {
  const Canvas& row = edit_.gridRow[c];
  const TwipScale& scale = twipScale();
  const int left = scale.px(row.left() + s * edit_.stepWidth);
  const int right = scale.px(row.left() + (s + 1) * edit_.stepWidth);
  const int top = scale.py(row.top());
  const int bottom = scale.py(row.top() + row.height());
  return {left, top, right - left, bottom - top};
}

bool StepGridWidget::cellAt(const QPoint& point, int& c, int& s) const {
  for (int row = 0; row < kChannels; ++row) {
    for (int step = 0; step < kSteps; ++step) {
      if (cellRect(row, step).contains(point)) {
        c = row;
        s = step;
        return true;
      }
    }
  }
  return false;
}

void StepGridWidget::focusInEvent(QFocusEvent* event) {
  focusCame(event->reason());
  CanvasWidget::focusInEvent(event);
}

void StepGridWidget::focusOutEvent(QFocusEvent* event) {
  focusWent();
  CanvasWidget::focusOutEvent(event);
}

bool StepGridWidget::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) focusCame(static_cast<QFocusEvent*>(event)->reason());
  if (event->type() == QEvent::FocusOut) focusWent();
  return CanvasWidget::eventFilter(watched, event);
}

void StepGridWidget::focusCame(Qt::FocusReason reason) {
  const FocusWay way = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
                           ? FocusWay::Keyboard
                       : reason == Qt::MouseFocusReason ? FocusWay::Mouse
                                                        : FocusWay::Other;
  edit_.gridCursor.focusIn(way);
}

void StepGridWidget::focusWent() {
  edit_.gridCursor.focusOut();
  announcedRow_ = announcedStep_ = -1;
}

void StepGridWidget::cursorChanged() {
  if (overlay_ != nullptr) {
    overlay_->setGeometry(rect());
    overlay_->update();
  }
  const GridCursor& cursor = edit_.gridCursor;
  if (!cursor.shown()) return;
  const bool moved = cursor.row() != announcedRow_ || cursor.step() != announcedStep_;
  announceCell(*this, cursor.row(), cursor.step(), moved);
  emit cellAnnounced(cursor.row(), cursor.step(), moved);
  announcedRow_ = cursor.row();
  announcedStep_ = cursor.step();
}

}  // namespace ry
