// Edit > Audio & MIDI: the output (the usual one, or JACK with its ports), MIDI learn for the
// transport, the slots, the tempo and the channel switches, and the note each kit sound answers.
// Learning and the note map act on the MidiControl at once; the output choice comes back to the
// caller on OK.
#pragma once

#include <QDialog>
#include <vector>

#include "app/midi/AudioMidiSettings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QTimer;

namespace ry {

class MidiControl;

class AudioMidiDialog : public QDialog {
  Q_OBJECT
 public:
  AudioMidiDialog(const AudioMidiChoice& choice, MidiControl& midi, QWidget* parent = nullptr);

  AudioMidiChoice choice() const;

 private:
  void refreshBindings();

  MidiControl& midi_;
  QComboBox* output_;
  QCheckBox* connectMaster_;
  QCheckBox* channelPorts_;
  QCheckBox* midiIn_;
  QCheckBox* clockOut_;
  QCheckBox* followTransport_;
  std::vector<QLabel*> bindingLabels_;
  QTimer* refresh_;
};

}  // namespace ry
