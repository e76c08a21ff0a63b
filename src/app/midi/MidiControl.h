// MIDI in the window: which kit sound each note plays (the General MIDI drum map of Export MIDI,
// editable), "MIDI learn" for Play/Stop, the sixteen slots, the tempo and the channel switches,
// and following the JACK transport. Notes are played by the output itself, on their own frame
// (see Mixer::playNoteAt); the window keeps the output's table of note to voice up to date and
// acts on the rest. All of it is kept in the per-user settings.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sound/MidiBytes.h"

namespace ry {

class Edit;

// What a learned message does.
enum class MidiTarget : std::uint8_t {
  kPlayStop,
  kSlot,           // index: the slot 0..15
  kTempo,          // a controller's value sets the tempo slider across its range
  kChannelSwitch,  // index: the channel 0..7
};

// A learned message: a note (its note-on) or a controller, on one channel.
struct MidiBinding {
  bool controller = false;
  std::uint8_t channel = 0;
  std::uint8_t number = 0;
  bool operator==(const MidiBinding&) const = default;
};

class MidiControl {
 public:
  static constexpr int kTargets = 1 + 16 + 1 + 8;
  static constexpr int kPollMs = 5;
  static constexpr int kKitSounds = 21;

  explicit MidiControl(Edit& edit) : e_(edit) {}

  // Reads the settings, hands the note table to the output and, where the output takes MIDI,
  // starts looking at what comes in.
  void start();

  // Target number t: 0 Play/Stop, 1..16 the slots, 17 the tempo, 18..25 the channel switches.
  static std::string targetName(int t);
  // The next note or controller that comes in is bound to target t (and taken from any other).
  void learn(int t) { learning_ = t; }
  bool learning() const { return learning_ >= 0; }
  void forget(int t);
  const std::optional<MidiBinding>& binding(int t) const {
    return bindings_[static_cast<std::size_t>(t)];
  }
  // "note 36 on channel 10", "controller 7 on channel 1", or "" when none.
  static std::string bindingText(const std::optional<MidiBinding>& b);

  // The note that plays kit sound k (0: none).
  int noteFor(int k) const { return notes_[static_cast<std::size_t>(k)]; }
  // Sets it (0..127, 0 none) and saves it; false for a value outside that range.
  bool setNoteFor(int k, int note);
  // The kit sound note n plays, -1 none: a learned note plays no sound.
  int kitForNote(int n) const;

  // Edit > Audio & MIDI: the output chosen there is kept for the next start; learning and the
  // note map take effect at once.
  void showDialog();

  // One message from the MIDI input (window thread).
  void handle(const MidiMessage& m);
  // What came in since the last look, and the transport.
  void poll();

 private:
  void publishNotes();
  void act(int target, const MidiMessage& m);
  void load();
  void save();
  void schedule();

  Edit& e_;
  std::array<int, kKitSounds> notes_{};
  std::array<std::optional<MidiBinding>, kTargets> bindings_{};
  std::array<std::int16_t, kKitSounds> publishedPadMap_{};
  int learning_ = -1;
  bool transportRolling_ = false;
  double transportBpm_ = 0;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace ry
