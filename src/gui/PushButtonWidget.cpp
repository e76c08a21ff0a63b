// Mouse-down forwarding for push buttons.
#include "gui/PushButtonWidget.h"

#include <QMouseEvent>
#include <QPointer>

#include "app/window/controls/PushButton.h"
#include "gui/MouseCodes.h"
#include "gui/ViewUnits.h"

namespace ry {

PushButtonWidget::PushButtonWidget(PushButton& button, const TwipScale& scale, QWidget* parent)
    : QPushButton(parent), button_(button), tx_(scale.tx), ty_(scale.ty) {
  connect(this, &QPushButton::clicked, this, [this] { button_.userClick(); });
}

void PushButtonWidget::mousePressEvent(QMouseEvent* event) {
  const QPointF p = event->position();
  // The handler may open a modal menu; the button can be gone when it returns.
  QPointer<PushButtonWidget> self(this);
  button_.userMouseDown(buttonCode(event->button()), shiftCode(event->modifiers()),
                        static_cast<int>(p.x() * tx_), static_cast<int>(p.y() * ty_));
  if (!self) return;
  if (event->button() == Qt::LeftButton) {
    QPushButton::mousePressEvent(event);
  } else {
    event->accept();
  }
}

}  // namespace ry
