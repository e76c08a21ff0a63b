// MIDI learn, the note map and the transport, on the window thread. A learned message acts as the
// user's click on its control would, so every cascade (recall, Play, the switch's channel state)
// runs as from the mouse.
#include "app/midi/MidiControl.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "app/midi/AudioMidiSettings.h"
#include "app/window/Edit.h"
#include "app/window/ValueTexts.h"
#include "export/MidiExport.h"
#include "sound/AudioEngine.h"
#include "sound/JackBackend.h"
#include "sound/Mixer.h"
#include "sound/Voice.h"

namespace ry {

namespace {
const char* const kApplication = "Rytmora";
const char* const kSection = "MIDI";

bool playing(const Edit& e) {
  // Whether the beat plays is read from the Play button's caption.
  return e.playButton.caption() == "Stop";
}

// "note 10 36" gives a note binding on channel index 9 with number 36. Channels are stored 0..15,
// and anything malformed or out of range means no binding.
std::optional<MidiBinding> parseBinding(const std::string& text) {
  std::istringstream in(text);
  std::string kind;
  int channel = -1;
  int number = -1;
  if (!(in >> kind >> channel >> number)) return std::nullopt;
  if ((kind != "note" && kind != "cc") || channel < 1 || channel > 16 || number < 0 ||
      number > 127) {
    return std::nullopt;
  }
  return MidiBinding{kind == "cc", static_cast<std::uint8_t>(channel - 1),
                     static_cast<std::uint8_t>(number)};
}

// The inverse of parseBinding: no binding writes "", which parseBinding reads back as none.
std::string bindingSetting(const std::optional<MidiBinding>& b) {
  if (!b) return "";
  return std::string(b->controller ? "cc " : "note ") + std::to_string(b->channel + 1) + " " +
         std::to_string(b->number);
}
}  // namespace

// For example, t = 9 gives "Slot B1", and t = 18 gives "Channel 1 on/off".
std::string MidiControl::targetName(int t) {
  if (t == 0) return "Play/Stop";
  if (t >= 1 && t <= 16)
    return std::string("Slot ") + (t <= 8 ? "A" : "B") + std::to_string((t - 1) % 8 + 1);
  if (t == 17) return "Tempo";
  return "Channel " + std::to_string(t - 17) + " on/off";
}

std::string MidiControl::bindingText(const std::optional<MidiBinding>& b) {
  if (!b) return "";
  return std::string(b->controller ? "controller " : "note ") + std::to_string(b->number) +
         " on channel " + std::to_string(b->channel + 1);
}

void MidiControl::start() {
  load();
  publishNotes();
  if (e_.audio.jack()) schedule();
}

void MidiControl::load() {
  Platform& p = e_.platform;
  for (int k = 0; k < static_cast<int>(notes_.size()); ++k) {
    notes_[static_cast<std::size_t>(k)] = gmDrumNote(k);
    const std::string text = p.readSetting(kApplication, kSection, "Note" + std::to_string(k), "");
    // A value that is not a note leaves the default: settings are the user's file too.
    char* end = nullptr;
    // strtol must consume the whole text, so "36x" or a value over 127 keeps the General MIDI
    // default.
    const long n = text.empty() ? -1 : std::strtol(text.c_str(), &end, 10);
    if (end && *end == '\0' && n >= 0 && n <= 127)
      notes_[static_cast<std::size_t>(k)] = static_cast<int>(n);
  }
  for (int t = 0; t < kTargets; ++t) {
    bindings_[static_cast<std::size_t>(t)] =
        parseBinding(p.readSetting(kApplication, kSection, "Learn" + std::to_string(t), ""));
  }
}

void MidiControl::save() {
  Platform& p = e_.platform;
  for (int k = 0; k < static_cast<int>(notes_.size()); ++k) {
    p.writeSetting(kApplication, kSection, "Note" + std::to_string(k),
                   std::to_string(notes_[static_cast<std::size_t>(k)]));
  }
  for (int t = 0; t < kTargets; ++t) {
    p.writeSetting(kApplication, kSection, "Learn" + std::to_string(t),
                   bindingSetting(bindings_[static_cast<std::size_t>(t)]));
  }
}

bool MidiControl::setNoteFor(int k, int note) {
  if (k < 0 || k >= static_cast<int>(notes_.size()) || note < 0 || note > 127) return false;
  notes_[static_cast<std::size_t>(k)] = note;
  save();
  publishNotes();
  return true;
}

int MidiControl::kitForNote(int n) const {
  // Note 0 means none, so it maps to no sound.
  if (n <= 0 || n > 127) return -1;
  for (const auto& b : bindings_) {
    // The learned note's channel is not compared: a note learned on any channel plays no sound on
    // any channel.
    if (b && !b->controller && b->number == n) return -1;
  }
  // Of several kit sounds on one note, the one a pad holds plays, else the first.
  int found = -1;
  for (int k = 0; k < static_cast<int>(notes_.size()); ++k) {
    if (notes_[static_cast<std::size_t>(k)] != n) continue;
    // Only the first kPads entries of padMap are the pads.
    if (std::find(e_.padMap.begin(), e_.padMap.begin() + kPads, k) != e_.padMap.begin() + kPads)
      return k;
    if (found < 0) found = k;
  }
  return found;
}

void MidiControl::publishNotes() {
  // The pad map is remembered so poll can see when it changes.
  publishedPadMap_ = e_.padMap;
  Mixer& mixer = *e_.audio.mixer();
  // All 128 notes are written each time; a note with no sound, or a sound without a voice, gets
  // slot -1.
  for (int n = 0; n < 128; ++n) {
    const int k = kitForNote(n);
    const std::shared_ptr<Voice>& voice =
        k >= 0 ? e_.padVoices[static_cast<std::size_t>(k)] : nullptr;
    mixer.setNoteVoice(n, voice ? voice->mixerSlot() : -1);
  }
}

void MidiControl::showDialog() {
  AudioMidiChoice choice = readAudioMidiChoice(e_.platform);
  const AudioMidiChoice before = choice;
  const bool accepted = e_.platform.audioMidiDialog(choice, *this);
  // Learning ends with the dialog, so a learn left open cannot bind a later message.
  learning_ = -1;
  if (!accepted || choice == before) return;
  saveAudioMidiChoice(e_.platform, choice);
  e_.platform.messageBox(
      "The output chosen in Audio & MIDI is used from the next start of Rytmora.", "Audio & MIDI");
}

void MidiControl::forget(int t) {
  if (t < 0 || t >= kTargets) return;
  bindings_[static_cast<std::size_t>(t)].reset();
  save();
  publishNotes();
}

void MidiControl::handle(const MidiMessage& m) {
  const int kind = m.kind();
  // Only note-ons and controllers (status 0xB0) count; note-offs and other messages are ignored.
  const bool note = m.noteOn();
  const bool controller = kind == 0xB0;
  if (!note && !controller) return;
  const MidiBinding seen{controller, static_cast<std::uint8_t>(m.channel()), m.data1};
  if (learning_ >= 0) {
    // The message is first taken from any other target, so one message drives one target.
    // publishNotes follows because a newly learned note stops playing a kit sound.
    for (auto& b : bindings_) {
      if (b == seen) b.reset();
    }
    bindings_[static_cast<std::size_t>(learning_)] = seen;
    learning_ = -1;
    save();
    publishNotes();
    return;
  }
  for (int t = 0; t < kTargets; ++t) {
    if (bindings_[static_cast<std::size_t>(t)] == seen) act(t, m);
  }
}

void MidiControl::act(int t, const MidiMessage& m) {
  const bool controller = m.kind() == 0xB0;
  // A note presses; a controller presses when it goes to 64 or more (a button's "down").
  const bool press = !controller || m.data2 >= 64;
  if (t == 0) {
    if (press) e_.playButton.userClick();
  } else if (t <= 16) {
    if (press) e_.slotButton[static_cast<std::size_t>(t - 1)].userClick();
  } else if (t == 17) {
    ScrollBar& s = e_.tempoSlider;
    // The controller's 0..127 is spread over the slider's range. With a range of 100..400, value
    // 64 gives 100 + lround(300 × 64/127) = 251. A note sets the slider to its current value.
    const int value =
        controller
            ? s.min() + static_cast<int>(std::lround((s.max() - s.min()) * (m.data2 / 127.0)))
            : s.value();
    s.userSetValue(value);
  } else {
    CheckBox& box = e_.channelSwitch[static_cast<std::size_t>(t - 18)];
    // A note toggles the switch. A controller sets it on when pressed (64 or more) and off
    // otherwise, clicking only when the state differs.
    if (!controller) {
      box.userClick();
    } else if ((box.value() == 1) != press) {
      box.userClick();
    }
  }
}

void MidiControl::schedule() {
  // The weak_ptr expires when this object and its alive_ die, so a callback still pending then
  // does nothing and does not reschedule.
  e_.platform.callLater(kPollMs, [this, alive = std::weak_ptr<int>(alive_)] {
    if (alive.expired()) return;
    poll();
    schedule();
  });
}

void MidiControl::poll() {
  JackBackend* jack = e_.audio.jack();
  if (!jack) return;
  std::array<MidiMessage, 64> messages;
  for (;;) {
    const std::size_t n = jack->takeMidi(messages.data(), messages.size());
    for (std::size_t i = 0; i < n; ++i) handle(messages[i]);
    // Messages are taken in batches of 64 until a batch comes back short, which empties the queue.
    if (n < messages.size()) break;
  }
  TransportSeen seen;
  if (jack->takeTransport(seen)) {
    // The timebase master's tempo, to the nearest the step clock holds in whole milliseconds.
    if (seen.bpm > 0 && std::fabs(seen.bpm - transportBpm_) > 1e-9) {
      // The slider's value is 500 minus the step's ticks nearest to that tempo. Values outside its
      // range are ignored.
      const int value = 500 - stepTicksNearestTo(seen.bpm);
      if (value >= e_.tempoSlider.min() && value <= e_.tempoSlider.max() &&
          value != e_.tempoSlider.value()) {
        e_.tempoSlider.userSetValue(value);
      }
    }
    transportBpm_ = seen.bpm;
    // Play is clicked only when the transport's rolling state changed and differs from whether the
    // beat plays now.
    if (seen.rolling != transportRolling_ && seen.rolling != playing(e_)) e_.playButton.userClick();
    transportRolling_ = seen.rolling;
  }
  // Pads may have been given other sounds: the note table follows.
  if (e_.padMap != publishedPadMap_) publishNotes();
}

}  // namespace ry
