// One event filter shared by every such widget, owned by the application like the window's style.
#include "gui/FocusedWheel.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace ry {

namespace {

class FocusedWheelFilter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Wheel) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->hasFocus()) return false;
    // Swallowed, not ignored: an ignored wheel would go on to the parent and scroll that.
    event->accept();
    return true;
  }

  static FocusedWheelFilter* instance() {
    static QPointer<FocusedWheelFilter> filter;
    if (filter.isNull()) {
      filter = new FocusedWheelFilter;
      filter->setParent(qApp);
    }
    return filter.data();
  }
};

}  // namespace

void takeWheelOnlyWithFocus(QWidget& widget) {
  // Qt's wheel focus would hand the focus to whatever the wheel passes over, before any filter;
  // a slider, which takes no focus at all, gets it by a click so that the wheel can reach it.
  widget.setFocusPolicy(widget.focusPolicy() == Qt::NoFocus ? Qt::ClickFocus : Qt::StrongFocus);
  widget.installEventFilter(FocusedWheelFilter::instance());
}

}  // namespace ry
