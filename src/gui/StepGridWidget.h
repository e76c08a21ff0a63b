// The step grid's panel on screen: the picture box that holds the rows, made a stop of the Tab
// chain. The grid has the focus when the panel or one of its rows (which a click focuses) has
// it; the panel tells the model how the focus came (GridCursor) and draws the keyboard's step
// cursor over the rows while the cursor shows. Screen readers see it as a table of cells
// (GridAccessible).
#pragma once

#include <vector>

#include "gui/CanvasWidget.h"

namespace ry {

class Edit;

class StepGridWidget : public CanvasWidget {
  Q_OBJECT
 public:
  StepGridWidget(Edit& edit, const TwipScale& scale, QWidget* parent);
  ~StepGridWidget() override;

  Edit& edit() const { return edit_; }
  // Run once the rows' widgets exist: their focus is the grid's, and the cursor is drawn over
  // them.
  void takeRows(const std::vector<QWidget*>& rows);
  // A cell's place in this widget's pixels.
  QRect cellRect(int c, int s) const;
  // The cell at a point of this widget, or false.
  bool cellAt(const QPoint& point, int& c, int& s) const;

 signals:
  // The cell under the shown cursor got the focus (`moved`) or was set or cleared; assistive
  // tools are told the same.
  void cellAnnounced(int c, int s, bool moved);

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  // The rows' focus.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void focusCame(Qt::FocusReason reason);
  void focusWent();
  void cursorChanged();

  Edit& edit_;
  QWidget* overlay_ = nullptr;
  int announcedRow_ = -1;
  int announcedStep_ = -1;
};

}  // namespace ry
