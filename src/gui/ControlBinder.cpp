// Per kind: the widget, its look, its wiring to the control's user methods, and its update from
// the control. After every forwarded user action the widget is shown again from the control,
// because a handler may refuse or change what the widget already did on its own.
#include "gui/ControlBinder.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolTip>

#include "app/window/controls/Canvas.h"
#include "app/window/controls/CheckBox.h"
#include "app/window/controls/Label.h"
#include "app/window/controls/ListControl.h"
#include "app/window/controls/OptionButton.h"
#include "app/window/controls/PushButton.h"
#include "app/window/controls/ScrollBar.h"
#include "app/window/controls/TextBox.h"
#include "gui/CanvasWidget.h"
#include "gui/FocusedWheel.h"
#include "gui/LabelWidget.h"
#include "gui/ListBoxWidget.h"
#include "gui/PushButtonWidget.h"
#include "gui/SquareThumbStyle.h"
#include "gui/TextBoxWidget.h"
#include "gui/ValueScrollBar.h"

namespace ry {

namespace {

QString q(const std::string& s) {
  return QString::fromStdString(s);
}

void setColour(QWidget& w, QPalette::ColorRole role, Colour c) {
  const QColor colour = toQColor(c);
  QPalette palette = w.palette();
  // One colour for every state: a disabled slot button keeps showing its colour.
  if (palette.color(QPalette::Active, role) == colour &&
      palette.color(QPalette::Disabled, role) == colour) {
    return;
  }
  palette.setColor(QPalette::All, role, colour);
  w.setPalette(palette);
}

QStringList itemsOf(const ListControl& list) {
  QStringList items;
  for (const auto& item : list.items()) items << q(item);
  return items;
}

QStringList itemsOf(const QComboBox& combo) {
  QStringList items;
  for (int i = 0; i < combo.count(); ++i) items << combo.itemText(i);
  return items;
}

QStringList itemsOf(const QListWidget& list) {
  QStringList items;
  for (int i = 0; i < list.count(); ++i) items << list.item(i)->text();
  return items;
}

void syncLabel(const Label& label, QLabel& w) {
  QString text = q(label.caption());
  // A long name ends in an ellipsis where it stops fitting, rather than losing both its ends.
  if (label.elided)
    text = w.fontMetrics().elidedText(text, Qt::ElideRight, w.contentsRect().width() - 2);
  if (w.text() != text) w.setText(text);
  setColour(w, QPalette::WindowText, label.foreColor());
  setColour(w, QPalette::Window, label.backColor());
}

void syncButton(const PushButton& button, QPushButton& w) {
  if (w.text() != q(button.caption())) w.setText(q(button.caption()));
  if (button.coloured) setColour(w, QPalette::Button, button.backColor());
}

void syncCheckBox(const CheckBox& box, QCheckBox& w) {
  if (w.text() != q(box.caption())) w.setText(q(box.caption()));
  const Qt::CheckState state = box.value() == 0   ? Qt::Unchecked
                               : box.value() == 1 ? Qt::Checked
                                                  : Qt::PartiallyChecked;
  w.setTristate(state == Qt::PartiallyChecked);
  w.setCheckState(state);
}

void syncOption(const OptionButton& option, QRadioButton& w) {
  if (w.text() != q(option.caption())) w.setText(q(option.caption()));
  w.setChecked(option.value());
}

void syncCombo(const ComboBox& combo, QComboBox& w) {
  // Lists are rebuilt only when their items differ; the index is shown separately.
  if (const QStringList items = itemsOf(combo); itemsOf(w) != items) {
    w.clear();
    w.addItems(items);
    // The drop-down is as wide as its longest item, however narrow the chooser.
    QAbstractItemView* view = w.view();
    view->setMinimumWidth(view->sizeHintForColumn(0) + 2 * view->frameWidth() +
                          view->verticalScrollBar()->sizeHint().width());
  }
  w.setCurrentIndex(combo.listIndex());
  if (w.isEditable()) {
    // Nothing chosen (no sound device found): the field stays empty.
    if (combo.listIndex() < 0) w.clearEditText();
    // Long device names show their beginning; the tooltip holds the whole name.
    w.lineEdit()->setCursorPosition(0);
    const QString whole = combo.listIndex() >= 0 ? w.itemText(combo.listIndex()) : QString();
    if (w.toolTip() != whole) w.setToolTip(whole);
  }
}

void syncListBox(const ListBox& list, QListWidget& w) {
  // A song list may hold tens of thousands of entries: they are compared, and the widget
  // refilled, only when they changed since the widget last took them.
  const char* const kRevision = "rytmoraItemsRevision";
  const QVariant shown = w.property(kRevision);
  if (!shown.isValid() || shown.toULongLong() != list.itemsRevision()) {
    if (const QStringList items = itemsOf(list); itemsOf(w) != items) {
      w.clear();
      w.addItems(items);
    }
    w.setProperty(kRevision, QVariant::fromValue<qulonglong>(list.itemsRevision()));
  }
  if (w.currentRow() != list.listIndex()) w.setCurrentRow(list.listIndex());
  if (list.listIndex() < 0) w.clearSelection();
  setColour(w, QPalette::Base, list.backColor());
}

void syncTextBox(const TextBox& box, QLineEdit& w) {
  // Rewriting the same text would move the cursor to the end while the user types.
  if (w.text() != q(box.text())) w.setText(q(box.text()));
  setColour(w, QPalette::Base, box.backColor());
}

void syncScrollBar(const ScrollBar& bar, QScrollBar& w) {
  w.setRange(bar.min(), bar.max());
  w.setPageStep(bar.largeChange());
  if (w.value() != bar.value()) w.setValue(bar.value());
}

QWidget* makeLabel(Label& label, QWidget* parent) {
  auto* w = new LabelWidget(label, parent);
  if (label.bordered) {
    w->setFrameStyle(QFrame::Box | QFrame::Plain);
    w->setLineWidth(1);
  }
  w->setAlignment((label.centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
  w->setAutoFillBackground(!label.transparent);
  return w;
}

QWidget* makeCheckBox(CheckBox& box, QWidget* parent, const TwipScale& scale) {
  auto* w = new QCheckBox(parent);
  QObject::connect(w, &QCheckBox::clicked, w, [&box, w, scale] {
    box.userClick();
    syncWidget(box, *w, scale);
  });
  return w;
}

QWidget* makeOption(OptionButton& option, QWidget* parent, const TwipScale& scale) {
  auto* w = new QRadioButton(parent);
  // The group is the control's: Qt must not clear the other buttons on its own.
  w->setAutoExclusive(false);
  QObject::connect(w, &QRadioButton::clicked, w, [&option, w, scale] {
    option.userClick();
    syncWidget(option, *w, scale);
  });
  return w;
}

QWidget* makeCombo(ComboBox& combo, QWidget* parent, const TwipScale& scale) {
  auto* w = new QComboBox(parent);
  w->setEditable(combo.editable);
  w->setInsertPolicy(QComboBox::NoInsert);
  w->setMaxVisibleItems(21);
  takeWheelOnlyWithFocus(*w);
  QObject::connect(w, &QComboBox::activated, w, [&combo, w, scale](int i) {
    combo.userSelect(i);
    syncWidget(combo, *w, scale);
  });
  QObject::connect(w, &QComboBox::highlighted, w, [&combo](int i) { combo.userHighlight(i); });
  return w;
}

QWidget* makeListBox(ListBox& list, QWidget* parent) {
  auto* w = new ListBoxWidget(list, parent);
  w->setSelectionMode(QAbstractItemView::SingleSelection);
  return w;
}

// A bar whose values mean something to the user shows the meaning beside the thumb while it
// moves, so the number follows the drag.
void showValueBesideThumb(const ScrollBar& bar, QScrollBar& w) {
  if (!bar.valueText) return;
  QStyleOptionSlider option;
  option.initFrom(&w);
  option.orientation = w.orientation();
  option.minimum = w.minimum();
  option.maximum = w.maximum();
  option.sliderPosition = bar.value();
  option.sliderValue = bar.value();
  option.pageStep = w.pageStep();
  option.singleStep = w.singleStep();
  const QRect thumb =
      w.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &w);
  const QPoint below = w.mapToGlobal(QPoint(thumb.center().x(), w.height()));
  QToolTip::showText(below, q(bar.valueText(bar.value())), &w);
}

QWidget* makeScrollBar(ScrollBar& bar, QWidget* parent, const TwipScale& scale) {
  auto* w = new ValueScrollBar(bar, parent);
  w->setSingleStep(1);
  // QScrollBar turns its keys round by default (the right arrow lowers the value); these bars
  // are value controls, where right and the wheel's up raise it.
  w->setInvertedControls(false);
  w->setStyle(SquareThumbStyle::instance());
  takeWheelOnlyWithFocus(*w);
  w->setFocusPolicy(Qt::StrongFocus);  // Tab reaches every slider; its arrows then move it
  QObject::connect(w, &QScrollBar::sliderMoved, w, [&bar, w, scale](int v) {
    bar.userDrag(v);
    syncWidget(bar, *w, scale);
    showValueBesideThumb(bar, *w);
  });
  QObject::connect(w, &QScrollBar::sliderPressed, w, [&bar, w] { showValueBesideThumb(bar, *w); });
  // Arrows, trough clicks, keys and the wheel: the slider position already holds the new value.
  QObject::connect(w, &QScrollBar::actionTriggered, w, [&bar, w](int action) {
    if (action == QAbstractSlider::SliderMove && w->isSliderDown()) return;
    bar.userSetValue(w->sliderPosition());
    // Qt goes on to take the slider position as its value; make that the control's value.
    const QSignalBlocker blocker(w);
    w->setSliderPosition(bar.value());
  });
  QObject::connect(w, &QScrollBar::sliderReleased, w, [&bar, w, scale] {
    bar.userRelease();
    syncWidget(bar, *w, scale);
  });
  return w;
}

}  // namespace

QWidget* buildWidget(Control& control, QWidget* parent, const TwipScale& scale) {
  QWidget* widget = nullptr;
  switch (control.kind()) {
    case ControlKind::Label:
      widget = makeLabel(static_cast<Label&>(control), parent);
      break;
    case ControlKind::PushButton:
      widget = new PushButtonWidget(static_cast<PushButton&>(control), scale, parent);
      break;
    case ControlKind::CheckBox:
      widget = makeCheckBox(static_cast<CheckBox&>(control), parent, scale);
      break;
    case ControlKind::OptionButton:
      widget = makeOption(static_cast<OptionButton&>(control), parent, scale);
      break;
    case ControlKind::ComboBox:
      widget = makeCombo(static_cast<ComboBox&>(control), parent, scale);
      break;
    case ControlKind::ListBox:
      widget = makeListBox(static_cast<ListBox&>(control), parent);
      break;
    case ControlKind::TextBox:
      widget = new TextBoxWidget(static_cast<TextBox&>(control), parent);
      break;
    case ControlKind::ScrollBar:
      widget = makeScrollBar(static_cast<ScrollBar&>(control), parent, scale);
      break;
    case ControlKind::Canvas:
      widget = new CanvasWidget(static_cast<Canvas&>(control), scale, parent);
      break;
    case ControlKind::Line:
    case ControlKind::Shape:
      return nullptr;
  }
  return bindWidget(control, widget, scale);
}

QWidget* bindWidget(Control& control, QWidget* widget, const TwipScale& scale) {
  widget->setObjectName(q(control.index() >= 0
                              ? control.name() + "(" + std::to_string(control.index()) + ")"
                              : control.name()));
  if (control.regularFont) {
    QFont font = widget->font();
    font.setBold(false);
    widget->setFont(font);
  }
  syncWidget(control, *widget, scale);
  control.setObserver([&control, w = QPointer<QWidget>(widget), scale] {
    if (w) syncWidget(control, *w, scale);
  });
  return widget;
}

void syncWidget(const Control& control, QWidget& widget, const TwipScale& scale) {
  const QSignalBlocker blocker(&widget);
  const QRect place = scale.rect(control);
  if (widget.geometry() != place) widget.setGeometry(place);
  if (widget.isEnabled() != control.enabled()) widget.setEnabled(control.enabled());
  if (widget.isHidden() == control.visible()) widget.setVisible(control.visible());
  if (const QString tip = q(control.shownToolTip()); widget.toolTip() != tip) {
    widget.setToolTip(tip);
  }
  if (const QString name = q(control.accessibleName());
      !name.isEmpty() && widget.accessibleName() != name) {
    widget.setAccessibleName(name);
  }
  switch (control.kind()) {
    case ControlKind::Label:
      syncLabel(static_cast<const Label&>(control), static_cast<QLabel&>(widget));
      break;
    case ControlKind::PushButton:
      syncButton(static_cast<const PushButton&>(control), static_cast<QPushButton&>(widget));
      break;
    case ControlKind::CheckBox:
      syncCheckBox(static_cast<const CheckBox&>(control), static_cast<QCheckBox&>(widget));
      break;
    case ControlKind::OptionButton:
      syncOption(static_cast<const OptionButton&>(control), static_cast<QRadioButton&>(widget));
      break;
    case ControlKind::ComboBox:
      syncCombo(static_cast<const ComboBox&>(control), static_cast<QComboBox&>(widget));
      break;
    case ControlKind::ListBox:
      syncListBox(static_cast<const ListBox&>(control), static_cast<QListWidget&>(widget));
      break;
    case ControlKind::TextBox:
      syncTextBox(static_cast<const TextBox&>(control), static_cast<QLineEdit&>(widget));
      break;
    case ControlKind::ScrollBar:
      syncScrollBar(static_cast<const ScrollBar&>(control), static_cast<QScrollBar&>(widget));
      break;
    case ControlKind::Canvas:
      widget.update();
      break;
    case ControlKind::Line:
    case ControlKind::Shape:
      break;
  }
}

}  // namespace ry
