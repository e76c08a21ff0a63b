// The beat on the host's steps: which pattern a step plays, the step rules on it (the same
// sequence::tick the program's clock runs, with the groove's hits), the channel lanes of the mixer
// and the notes for the MIDI output. The host decides when a step falls (HostClock); this decides
// what it plays. Pattern 0 plays the file's song list, its entry following the host's bar (pass p
// plays entry p modulo the list's length, so the song repeats); 1..16 play that slot. A change of
// pattern takes effect at the start of the next pass, a new beat at the next bar, a jump at once.
//
// Audio thread only: fixed size, no allocation.
#pragma once

#include <array>
#include <cstdint>

#include "sequencer/PlayState.h"
#include "sequencer/StepSequence.h"
#include "sound/StepPlayer.h"

namespace ry::lv2 {

inline constexpr int kPatternSong = 0;
inline constexpr int kStepsPerBar = 8;  // 4/4: a pass of 32 steps is four bars

// One MIDI message on its plugin frame.
struct MidiEvent {
  std::int64_t frame = 0;
  std::array<std::uint8_t, 3> bytes{};
};

// The notes still to go out, in frame order (note-offs before note-ons on one frame).
class MidiOutQueue {
 public:
  static constexpr int kCapacity = 512;
  // False (dropped) when full.
  bool push(const MidiEvent& e) noexcept;
  // Hands every event before `end` to out(MidiEvent), in order, and forgets it.
  template <class Out>
  void emitBefore(std::int64_t end, Out&& out) noexcept {
    int n = 0;
    while (n < count_ && events_[n].frame < end) out(events_[n++]);
    for (int i = n; i < count_; ++i) events_[i - n] = events_[i];
    count_ -= n;
  }
  int size() const noexcept { return count_; }
  void clear() noexcept { count_ = 0; }

 private:
  std::array<MidiEvent, kCapacity> events_{};
  int count_ = 0;
};

class BeatPlayer {
 public:
  explicit BeatPlayer(int rate) : rate_(rate) {}

  // The beat to play from the next bar on (now when nothing plays). The beat must stay unchanged
  // and alive while it plays; null plays nothing.
  void setBeat(const BeatSource* beat) noexcept;
  const BeatSource* beat() const noexcept { return beat_; }
  // The Pattern control: 0 the song list, 1..16 a slot; others are held to that range.
  void setPattern(int pattern) noexcept;
  // The host moved somewhere playing on would not have taken it: the next step rebuilds its pass.
  void jumped() noexcept { statePass_ = kNoPass; }
  // Step `number` (from the host's bar 1) sounds at `frame`, lasting `stepFrames`.
  void step(std::int64_t number, std::int64_t frame, double stepFrames, ChannelLanes& lanes,
            MidiOutQueue& midi) noexcept;
  // What the last step played (tests): the pass, the song entry (-1 in pattern mode), the step.
  struct Shown {
    std::int64_t pass = 0;
    int songEntry = -1;
    int stepIndex = 0;
    bool silent = true;
  };
  const Shown& shown() const noexcept { return shown_; }
  // A new kit: every lane takes a new voice at its next step.
  void forgetLanes() noexcept { lanes_ = {}; }

 private:
  static constexpr std::int64_t kNoPass = INT64_MIN;

  void rebuild(std::int64_t pass, int stepIndex) noexcept;
  void syncLanes(ChannelLanes& lanes) noexcept;
  SongSlots song() const noexcept;

  const int rate_;
  const BeatSource* beat_ = nullptr;
  const BeatSource* nextBeat_ = nullptr;
  bool beatWaiting_ = false;
  int pattern_ = kPatternSong;
  int playedPattern_ = kPatternSong;
  PlayState state_{};
  std::int64_t statePass_ = kNoPass;  // the pass state_ is at the start of, or inside
  bool silent_ = true;
  Shown shown_{};
  struct LaneView {
    bool hasVoice = false;
    std::uint32_t serial = 0;
    std::int16_t kit = -1;
    std::int32_t volume = 0, pan = 0, frequency = 0;
  };
  std::array<LaneView, kChannels> lanes_{};
  std::array<std::uint32_t, kChannels> hits_{};  // each channel's hits: its round-robin turns
};

}  // namespace ry::lv2
