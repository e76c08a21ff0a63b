// A plain form: the output and its ports, a row per MIDI learn target (what it is bound to, Learn,
// Clear) and a spin box per kit sound for its note. While the dialog is open, what comes in over
// MIDI still reaches the MidiControl (its poll runs from the event loop), so Learn shows the bound
// message as soon as it arrives.
#include "gui/AudioMidiDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "app/midi/MidiControl.h"
#include "kit/Kit.h"

namespace ry {

namespace {
// Converts with QString::fromStdString, which reads the bytes as UTF-8.
QString q(const std::string& s) {
  return QString::fromStdString(s);
}
}  // namespace

// The note spin boxes and the Learn and Clear buttons change midi_ as soon as they are used, and
// nothing here undoes that on Cancel; the output widgets are only read back by choice() after the
// dialog closes.
AudioMidiDialog::AudioMidiDialog(const AudioMidiChoice& choice, MidiControl& midi, QWidget* parent)
    : QDialog(parent), midi_(midi) {
  setWindowTitle(QStringLiteral("Audio & MIDI"));
  auto* layout = new QVBoxLayout(this);
  auto* columns = new QHBoxLayout;
  layout->addLayout(columns);

  auto* left = new QVBoxLayout;
  columns->addLayout(left);
  auto* outputBox = new QGroupBox(QStringLiteral("Output (used from the next start)"), this);
  auto* outputForm = new QFormLayout(outputBox);
  output_ = new QComboBox(outputBox);
  output_->addItem(QStringLiteral("Sound server or card"));
  output_->addItem(QStringLiteral("JACK"));
  output_->setCurrentIndex(choice.useJack ? 1 : 0);
  outputForm->addRow(QStringLiteral("&Output:"), output_);
  // Each check box is made a child of the output group and added as a full-width row, and the
  // pointer is returned so the members below can be read later.
  const auto box = [outputBox, outputForm](const char* text, bool on) {
    auto* b = new QCheckBox(QString::fromUtf8(text), outputBox);
    b->setChecked(on);
    outputForm->addRow(b);
    return b;
  };
  connectMaster_ = box("&Connect the master to the system's playback", choice.jack.connectMaster);
  channelPorts_ = box("A stereo &pair per channel", choice.jack.channelPorts);
  midiIn_ = box("MIDI &input (pads and MIDI learn)", choice.jack.midiIn);
  clockOut_ = box("MIDI &clock output", choice.jack.clockOut);
  followTransport_ = box("&Follow the JACK transport", choice.jack.followTransport);
  left->addWidget(outputBox);

  auto* notesBox = new QGroupBox(QStringLiteral("Notes that play the kit sounds (0: none)"), this);
  auto* notesGrid = new QGridLayout(notesBox);
  // The sounds are laid out eleven to a column pair, as label then spin box; e.g. k = 13 goes to
  // row 2, with its label in column 2 and its spin box in column 3.
  for (int k = 0; k < MidiControl::kKitSounds; ++k) {
    auto* spin = new QSpinBox(notesBox);
    spin->setRange(0, 127);
    // The value is set before the connect below, so filling in the current note does not call
    // setNoteFor back.
    spin->setValue(midi.noteFor(k));
    notesGrid->addWidget(new QLabel(q(kit::longName(k)), notesBox), k % 11, 2 * (k / 11));
    notesGrid->addWidget(spin, k % 11, 2 * (k / 11) + 1);
    connect(spin, &QSpinBox::valueChanged, this,
            [this, k](int note) { midi_.setNoteFor(k, note); });
  }
  left->addWidget(notesBox);

  auto* learnBox = new QGroupBox(QStringLiteral("MIDI learn"), this);
  auto* learnGrid = new QGridLayout(learnBox);
  for (int t = 0; t < MidiControl::kTargets; ++t) {
    auto* bound = new QLabel(learnBox);
    bound->setMinimumWidth(180);
    bindingLabels_.push_back(bound);
    auto* learn = new QPushButton(QStringLiteral("Learn"), learnBox);
    auto* clear = new QPushButton(QStringLiteral("Clear"), learnBox);
    learnGrid->addWidget(new QLabel(q(MidiControl::targetName(t)), learnBox), t, 0);
    learnGrid->addWidget(bound, t, 1);
    learnGrid->addWidget(learn, t, 2);
    learnGrid->addWidget(clear, t, 3);
    // refreshBindings runs first so every label shows the current state, then this target's label
    // is overwritten with the waiting text; in the other order the refresh would replace that text
    // with the old binding.
    connect(learn, &QPushButton::clicked, this, [this, t, bound] {
      midi_.learn(t);
      refreshBindings();
      bound->setText(QStringLiteral("waiting for a note or controller..."));
    });
    connect(clear, &QPushButton::clicked, this, [this, t] {
      midi_.forget(t);
      refreshBindings();
    });
  }
  // The learn rows sit in a scroll area whose minimum width is a little over the group's own
  // width, so the rows are not cut off sideways.
  auto* scroll = new QScrollArea(this);
  scroll->setWidget(learnBox);
  scroll->setMinimumWidth(learnBox->sizeHint().width() + 24);
  columns->addWidget(scroll);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  // Every 100 ms the labels are refreshed, so a binding made by a message that arrives over MIDI
  // shows up; ticks are skipped while learning, so the waiting text stays until learning ends.
  refresh_ = new QTimer(this);
  connect(refresh_, &QTimer::timeout, this, [this] {
    if (!midi_.learning()) refreshBindings();
  });
  refresh_->start(100);
  // Fills the labels once now rather than waiting for the first tick.
  refreshBindings();
}

// bindingLabels_ is in target order, as it was filled in the constructor; a target with no binding
// text shows "-".
void AudioMidiDialog::refreshBindings() {
  for (int t = 0; t < MidiControl::kTargets; ++t) {
    const std::string text = MidiControl::bindingText(midi_.binding(t));
    bindingLabels_[static_cast<std::size_t>(t)]->setText(text.empty() ? QStringLiteral("-")
                                                                      : q(text));
  }
}

AudioMidiChoice AudioMidiDialog::choice() const {
  AudioMidiChoice c;
  // Index 1 is JACK, from the order the items were added; the JACK options are returned whatever
  // output is chosen.
  c.useJack = output_->currentIndex() == 1;
  c.jack.connectMaster = connectMaster_->isChecked();
  c.jack.channelPorts = channelPorts_->isChecked();
  c.jack.midiIn = midiIn_->isChecked();
  c.jack.clockOut = clockOut_->isChecked();
  c.jack.followTransport = followTransport_->isChecked();
  return c;
}

}  // namespace ry
