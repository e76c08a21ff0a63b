// A form over GrooveCommands: every change goes through a command (one undo step each), and the
// form is filled again from the groove whenever it changes, wherever the change came from.
#include "gui/GrooveWindow.h"

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/groove/GrooveCommands.h"

namespace ry {

namespace {
// The index is the accent level, from 0 (Normal) up to kAccentLevels. The accent chooser relies on
// that, because its current index is passed as the level.
const char* const kLevelNames[kAccentLevels + 1] = {"Normal", "Ghost", "Soft", "Medium", "Accent"};

QSpinBox* spin(QWidget* parent, int lo, int hi, const QString& suffix) {
  auto* box = new QSpinBox(parent);
  box->setRange(lo, hi);
  box->setSuffix(suffix);
  // With tracking off, a value typed digit by digit emits valueChanged once, when the typing is
  // done. Each emission becomes a command, so this gives one undo step per value.
  box->setKeyboardTracking(false);  // one step per value typed, not per digit
  return box;
}
}  // namespace

GrooveWindow::GrooveWindow(GrooveCommands& grooves, QWidget* parent)
    : QDialog(parent), grooves_(grooves) {
  setWindowTitle(QStringLiteral("Groove"));
  setObjectName(QStringLiteral("grooveWindow"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  layout->addLayout(form);

  // One item per channel, in channel order, so the current index is the channel number.
  channel_ = new QComboBox(this);
  channel_->setObjectName(QStringLiteral("channel"));
  for (int c = 0; c < kChannels; ++c)
    channel_->addItem(QString::fromStdString(grooves_.channelLabel(c)));
  channel_->setAccessibleName(QStringLiteral("Channel"));
  form->addRow(QStringLiteral("&Channel:"), channel_);

  auto* row = new QGridLayout;
  row->setSpacing(1);
  for (int j = 0; j < kSteps; ++j) {
    auto* b = new QPushButton(this);
    b->setObjectName(QStringLiteral("step%1").arg(j + 1));
    b->setFixedSize(22, 22);
    // Clicking a step button leaves the keyboard focus in whichever field had it.
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolTip(
        QStringLiteral("Step %1: a click makes it louder, Shift+click softer").arg(j + 1));
    steps_[static_cast<std::size_t>(j)] = b;
    row->addWidget(b, 0, j);
    connect(b, &QPushButton::clicked, this, [this, j] {
      // Setting step_ first refreshes the form through its valueChanged connection, so the fields
      // show the clicked step. The level is then read from the groove, and accentStep gets +1, or
      // -1 with Shift held, to compute the new level.
      step_->setValue(j + 1);
      const int level = grooves_.groove().channels[channel()].accent[static_cast<std::size_t>(j)];
      const bool down = QApplication::keyboardModifiers() & Qt::ShiftModifier;
      grooves_.setAccent(channel(), j, accentStep(level, down ? -1 : 1));
    });
  }
  // Index 1 puts the button row after the form (index 0) and before the row of action buttons
  // added later.
  layout->insertLayout(1, row);

  // The step box counts from 1 for the user; step() turns it back into a 0-based index.
  step_ = spin(this, 1, kSteps, QString());
  step_->setObjectName(QStringLiteral("step"));
  form->addRow(QStringLiteral("S&tep:"), step_);
  accent_ = new QComboBox(this);
  accent_->setObjectName(QStringLiteral("accent"));
  // Levels are added in array order, so item index and accent level agree.
  for (const char* name : kLevelNames) accent_->addItem(QString::fromUtf8(name));
  accent_->setAccessibleName(QStringLiteral("Accent of the step"));
  form->addRow(QStringLiteral("&Accent:"), accent_);
  chance_ = spin(this, 0, 100, QStringLiteral(" %"));
  chance_->setObjectName(QStringLiteral("chance"));
  form->addRow(QStringLiteral("Chance to &play:"), chance_);
  swing_ = spin(this, kStraightSwing, kMaxSwing, QStringLiteral(" %"));
  swing_->setToolTip(QStringLiteral(
      "Where the swung step falls within its pair: 50 % straight, 66 % triplet feel, 75 % dotted"));
  swing_->setObjectName(QStringLiteral("swing"));
  form->addRow(QStringLiteral("&Swing:"), swing_);
  swingUnit_ = new QComboBox(this);
  swingUnit_->setObjectName(QStringLiteral("swingUnit"));
  swingUnit_->addItem(QStringLiteral("8ths (every 2nd step)"));
  swingUnit_->addItem(QStringLiteral("Quarters (every 4th step from the 3rd)"));
  swingUnit_->setAccessibleName(QStringLiteral("Swing on"));
  form->addRow(QStringLiteral("Swing &on:"), swingUnit_);
  humanizeMs_ = spin(this, 0, kMaxHumanizeMs, QStringLiteral(" ms"));
  humanizeMs_->setObjectName(QStringLiteral("humanizeMs"));
  form->addRow(QStringLiteral("&Humanize timing:"), humanizeMs_);
  humanizeVelocity_ = spin(this, 0, kMaxHumanizeVelocity, QStringLiteral(" %"));
  humanizeVelocity_->setObjectName(QStringLiteral("humanizeVelocity"));
  form->addRow(QStringLiteral("Humanize &velocity:"), humanizeVelocity_);
  // The upper bound stays within a QSpinBox's int range; refresh clamps the groove's unsigned seed
  // to the same bound.
  seed_ = spin(this, 0, 999999, QString());
  seed_->setObjectName(QStringLiteral("seed"));
  form->addRow(QStringLiteral("S&eed:"), seed_);

  auto* buttons = new QHBoxLayout;
  auto* every4 = new QPushButton(QStringLiteral("Accent every &4 steps"), this);
  auto* every2 = new QPushButton(QStringLiteral("Accent every &2 steps"), this);
  auto* clear = new QPushButton(QStringLiteral("Clea&r channel"), this);
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  every4->setObjectName(QStringLiteral("accentEvery4"));
  every2->setObjectName(QStringLiteral("accentEvery2"));
  clear->setObjectName(QStringLiteral("clearChannel"));
  for (QPushButton* b : {every4, every2, clear, close}) {
    // Without autoDefault, Return in a field of this dialog does not press one of these buttons.
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  layout->addLayout(buttons);

  // The main window's Undo, Redo and Play keys work here too, before a field takes them.
  qApp->installEventFilter(this);
  // Changing the channel or the step only changes what the form shows, so it calls refresh and
  // issues no command.
  connect(channel_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
  connect(step_, &QSpinBox::valueChanged, this, [this] { refresh(); });
  connect(accent_, &QComboBox::currentIndexChanged, this, [this](int level) {
    // refreshing_ is true while refresh writes the fields, so those programmatic changes are not
    // sent back to the groove as commands.
    if (!refreshing_) grooves_.setAccent(channel(), step(), level);
  });
  connect(chance_, &QSpinBox::valueChanged, this, [this](int p) {
    if (!refreshing_) grooves_.setProbability(channel(), step(), p);
  });
  // Swing amount and swing unit go to a single setter, so a change to either one sends both
  // values.
  const auto swingChanged = [this] {
    if (!refreshing_)
      grooves_.setSwing(
          channel(), swing_->value(),
          swingUnit_->currentIndex() == 1 ? SwingUnit::kQuarters : SwingUnit::kEighths);
  };
  connect(swing_, &QSpinBox::valueChanged, this, swingChanged);
  connect(swingUnit_, &QComboBox::currentIndexChanged, this, swingChanged);
  const auto humanizeChanged = [this] {
    if (!refreshing_)
      grooves_.setHumanize(channel(), humanizeMs_->value(), humanizeVelocity_->value());
  };
  connect(humanizeMs_, &QSpinBox::valueChanged, this, humanizeChanged);
  connect(humanizeVelocity_, &QSpinBox::valueChanged, this, humanizeChanged);
  connect(seed_, &QSpinBox::valueChanged, this, [this](int seed) {
    if (!refreshing_) grooves_.setSeed(static_cast<std::uint32_t>(seed));
  });
  connect(every4, &QPushButton::clicked, this, [this] { grooves_.accentEvery(channel(), 4); });
  connect(every2, &QPushButton::clicked, this, [this] { grooves_.accentEvery(channel(), 2); });
  connect(clear, &QPushButton::clicked, this, [this] { grooves_.clearChannel(channel()); });
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  // Fills the form once before the dialog is shown; after that, refresh runs on channel or step
  // changes.
  refresh();
}

int GrooveWindow::channel() const {
  // currentIndex is -1 when the chooser has nothing selected; the clamp turns that into channel 0,
  // so channel() is always a valid index.
  return std::clamp(channel_->currentIndex(), 0, kChannels - 1);
}

bool GrooveWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  // The filter is application-wide, and an unhandled key press is offered again to each parent
  // widget. Acting only for the focused widget of this window keeps one key from acting twice, or
  // from acting in another window.
  if (widget == nullptr || widget->window() != this || widget != QApplication::focusWidget())
    return false;
  const auto& key = static_cast<const QKeyEvent&>(*event);
  // The keypad flag is dropped so the comparisons below see only Ctrl and Shift.
  const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
  if (key.key() == Qt::Key_Z && mods == Qt::ControlModifier) {
    grooves_.undo();
  } else if ((key.key() == Qt::Key_Y && mods == Qt::ControlModifier) ||
             (key.key() == Qt::Key_Z && mods == (Qt::ControlModifier | Qt::ShiftModifier))) {
    grooves_.redo();
  } else if (key.key() == Qt::Key_Space && mods == Qt::NoModifier &&
             qobject_cast<QAbstractButton*>(widget) == nullptr) {
    // Space plays from the fields and lists; a focused button of this window is pressed by it.
    if (!key.isAutoRepeat()) grooves_.playStop();
  } else {
    // Any other key goes on to the widget unchanged.
    return false;
  }
  return true;
}

int GrooveWindow::step() const {
  return step_->value() - 1;
}

void GrooveWindow::refresh() {
  // When the groove reports a new followed cell since the last refresh, the chooser and step box
  // jump to it. Their signals are blocked so setting them does not start refresh again from inside
  // itself.
  if (grooves_.followSerial() != followSeen_) {
    // The row clicked or the step cursor's cell in the grid.
    followSeen_ = grooves_.followSerial();
    const QSignalBlocker channelQuiet(channel_);
    const QSignalBlocker stepQuiet(step_);
    channel_->setCurrentIndex(grooves_.followedChannel());
    step_->setValue(grooves_.followedStep() + 1);
  }
  // From here until the end, the field updates are programmatic, and the handlers skip their
  // commands.
  refreshing_ = true;
  for (int c = 0; c < kChannels; ++c) {
    const QString label = QString::fromStdString(grooves_.channelLabel(c));
    if (channel_->itemText(c) != label) channel_->setItemText(c, label);
  }
  const Groove& g = grooves_.groove();
  const ChannelGroove& ch = g.channels[static_cast<std::size_t>(channel())];
  for (int j = 0; j < kSteps; ++j) {
    const int level = ch.accent[static_cast<std::size_t>(j)];
    QPushButton* b = steps_[static_cast<std::size_t>(j)];
    // A middle dot marks level 0, and any other level shows its number.
    b->setText(level == 0 ? QStringLiteral("·") : QString::number(level));
    // The selected step's button is held down as its marker.
    b->setDown(j == step());
  }
  const auto j = static_cast<std::size_t>(step());
  accent_->setCurrentIndex(ch.accent[j]);
  chance_->setValue(ch.probability[j]);
  // The maximum is raised before setValue; otherwise QSpinBox would clamp a wider stored swing
  // down to kMaxSwing.
  swing_->setMaximum(std::max<int>(kMaxSwing, ch.swing));  // an older groove may swing further
  swing_->setValue(ch.swing);
  swingUnit_->setCurrentIndex(ch.swingUnit == SwingUnit::kQuarters ? 1 : 0);
  humanizeMs_->setValue(ch.humanizeMs);
  humanizeVelocity_->setValue(ch.humanizeVelocity);
  // Clamping before the int cast keeps a large unsigned seed from turning negative; any seed above
  // 999999 is shown as 999999.
  seed_->setValue(static_cast<int>(std::min<std::uint32_t>(g.seed, 999999)));
  refreshing_ = false;
}

}  // namespace ry
