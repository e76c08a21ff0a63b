// The beat on the audio side. The window publishes what decides the beat (a PlaySnapshot) at every
// change, tagged with the ticks it has run since Play; the mixer's audio thread runs the step clock
// itself, frame by frame, from the latest state, and sounds each step on its frame. So a window
// that is held up (a dialog, a stall) delays no step: the player goes on by itself, and what the
// window publishes when it catches up is laid over the ticks it missed without replaying a step.
// When the window is on time it publishes each change before the player reaches the tick it came
// before, and the player takes it at that tick: the beat is then exactly what the window's own
// handlers decide.
//
// The window thread publishes and reclaims; the audio thread renders. They share two
// single-producer/single-consumer queues of snapshots and a few atomics; the audio thread never
// locks, allocates, frees or waits.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "sequencer/Groove.h"
#include "sequencer/PlayState.h"
#include "sequencer/StepSequence.h"
#include "sound/AudioClock.h"
#include "sound/CommandQueue.h"
#include "sound/StereoGain.h"

namespace ry {

class FrameTimeline;

struct PlaySnapshot {
  enum class Kind : std::uint8_t {
    kEdit,   // the beat changed
    kStart,  // Play: the run begins at tick 0
    kStop,   // Stop: the channels fall silent at once
  };
  Kind kind = Kind::kEdit;
  std::uint32_t run = 0;  // counts the Plays
  // The window's ticks since the run's Play when it took the state: it holds after that tick.
  std::int64_t tag = 0;
  // kStart: tick n is due at tickZero + n ms of device time and sounds `leadNs` later.
  AudioClock::time_point tickZero{};
  std::int64_t leadNs = 0;
  PlayState state;
  std::vector<std::int16_t> song;  // the song list as slots (see SongSlots)
};

// One hit on a channel's lane: what the built-in kit needs (its level) and what a user kit's sound
// chooses its layer and pitch by.
struct LaneHit {
  float level = 1.0f;  // the hit's share of the voice's gain for the built-in kit
  bool retrigger = false;
  int velocity = kNormalVelocity;  // 1..127
  std::uint32_t number = 0;        // the channel's hits before it in the run: its round-robin turn
  std::uint64_t draw = 0;          // its random layer and pitch (soundDraw)
};

// What the player asks of the mixer's channel lanes, in the audio thread, at the frame being
// rendered.
class ChannelLanes {
 public:
  // A new voice on channel c's lane holding kit sound `kit`: silent, at its beginning.
  virtual void newVoice(int c, int kit) noexcept = 0;
  virtual void setVoice(int c, StereoGain gain, std::uint64_t step) noexcept = 0;
  // Starts the voice at `frame`; the built-in kit's sound plays at `hit.level` times the voice's
  // gain (1 but for an accent or a humanized level), a user kit's chooses its layer, level and
  // pitch by the hit's velocity, number and draw. A voice sounding then goes on and ignores it,
  // unless `hit.retrigger` (a channel with a groove): then it starts again and the old sound fades
  // out.
  virtual void playAt(int c, std::int64_t frame, const LaneHit& hit) noexcept = 0;
  // Ends the sound now and rewinds, a sound left by an earlier voice of the channel too.
  virtual void silence(int c) noexcept = 0;

 protected:
  ~ChannelLanes() = default;
};

// What a render did to the beat, in order, for outputs that follow it with MIDI clock: a run's
// start, each step on its frame, a stop.
struct BeatMark {
  enum class Kind : std::uint8_t { kStart, kStep, kStop };
  Kind kind = Kind::kStep;
  std::int64_t frame = 0;
  // kStart: the frame tick 1 falls on (the step grid's origin) and the run's first step; kStep:
  // the step's tick since Play, its index in the pattern, and the ticks a step lasts from it.
  std::int64_t tick = 0;
  std::int32_t step = 0;
  std::int32_t stepTicks = 0;
};

class StepPlayer {
 public:
  static constexpr std::size_t kMaxMarks = 64;
  // `stepFor` turns a playback rate into the mixer's fixed-point step.
  using StepFor = std::uint64_t (*)(int rate, int deviceRate);
  StepPlayer(int deviceRate, StepFor stepFor);
  ~StepPlayer();
  StepPlayer(const StepPlayer&) = delete;
  StepPlayer& operator=(const StepPlayer&) = delete;

  // --- Window thread.
  // Never waits: a snapshot that finds the queue full waits here, and an edit waiting behind
  // another edit, or before Play or Stop, gives way to it (each holds the whole state).
  void publish(std::unique_ptr<PlaySnapshot> snapshot);
  // Frees the snapshots the audio thread is done with and sends those that waited.
  void reclaim();
  // How far the player moved run `run`'s ticks later than asked because the output started after
  // its first tick was due (a stream opening on Play): the window's timer follows it.
  std::int64_t startDelayNs(std::uint32_t run) const;
  // The audio thread is gone for good: frees everything, takes nothing more.
  void close();

  // --- Audio thread.
  // At the start of each buffer: takes what was published.
  void beginBuffer(std::int64_t frame, const FrameTimeline& timeline, ChannelLanes& lanes) noexcept;
  // The frame at which the next tick with work falls; INT64_MAX when none.
  std::int64_t nextWorkFrame() const noexcept;
  // Runs every tick with work up to and including `frame`.
  void runUntil(std::int64_t frame, ChannelLanes& lanes) noexcept;
  bool playing() const noexcept { return playing_; }
  // The marks of the renders since the last takeMarks (at most kMaxMarks; later ones are lost and
  // counted), emptied by the call.
  std::size_t takeMarks(BeatMark* out, std::size_t capacity) noexcept;
  std::int64_t marksLost() const noexcept { return marksLost_; }
  // The frame of tick `tick` of the running run, by the arithmetic every step is placed with.
  // Fractions of a tick (`twelfths` of it) give the MIDI clock's pulses between steps.
  std::int64_t frameOfTickTwelfths(std::int64_t twelfths) const noexcept;

  // --- Offline (the thread that renders, between renders).
  // No further tick runs after step number `steps` (counted from the run's start), and song mode
  // ends before step number `songModeUntil` (-1: never), so a song's last pass does not stop the
  // clock and silence what still rings.
  void limitRun(std::int64_t steps, std::int64_t songModeUntil) noexcept {
    stepLimit_ = steps;
    songModeUntil_ = songModeUntil;
  }
  std::int64_t stepsFired() const noexcept { return stepsFired_; }
  // The frame at which the next step would sound, from the current state.
  std::int64_t nextStepFrame() const noexcept;

 private:
  static constexpr std::size_t kQueue = 64;
  static constexpr std::size_t kEditsInFlight = kQueue - 16;
  static constexpr std::size_t kPendingMax = 32;

  std::int64_t frameOfTick(std::int64_t tick) const noexcept;
  void take(PlaySnapshot* s, std::int64_t frame, const FrameTimeline& timeline,
            ChannelLanes& lanes) noexcept;
  void adopt(PlaySnapshot* s, ChannelLanes& lanes) noexcept;
  void hold(PlaySnapshot* s, ChannelLanes& lanes) noexcept;
  void takeNow(PlaySnapshot* s, ChannelLanes& lanes) noexcept;
  void takeDue(ChannelLanes& lanes) noexcept;
  void setBase(PlaySnapshot* s) noexcept;
  void dropPending() noexcept;
  void giveBack(PlaySnapshot* s) noexcept;
  // Stop pressed silences the channels; the end of a song lets what rings ring on.
  void stopRun(ChannelLanes& lanes, bool silence) noexcept;
  // How far ahead of its step's frame a step runs, so a humanized hit can fall before it.
  std::int64_t earlyFrames() const noexcept;
  void syncLanes(ChannelLanes& lanes) noexcept;
  void runTick(ChannelLanes& lanes) noexcept;
  void mark(const BeatMark& m) noexcept;
  SongSlots song() const noexcept;

  const int deviceRate_;
  const StepFor stepFor_;

  // Window thread.
  std::deque<std::unique_ptr<PlaySnapshot>> waiting_;
  std::size_t inFlight_ = 0;
  bool closed_ = false;

  // Shared.
  SpscQueue<PlaySnapshot*, kQueue> toAudio_;
  SpscQueue<PlaySnapshot*, 2 * kQueue> fromAudio_;
  std::atomic<std::uint32_t> delayRun_{0};
  std::atomic<std::int64_t> delayNs_{0};

  // Audio thread.
  PlaySnapshot* base_ = nullptr;  // the last state taken: its song list is the one played
  std::array<PlaySnapshot*, kPendingMax> pending_{};  // edits tagged with ticks still ahead
  std::size_t pendingCount_ = 0;
  PlayState state_;
  bool playing_ = false;
  std::uint32_t run_ = 0;
  std::int64_t anchorFrame_ = 0;  // where tick 0 falls
  std::int64_t ticks_ = 0;        // ticks run in this run
  std::int64_t renderFrame_ = 0;  // the frame being rendered
  std::int64_t stepsFired_ = 0;
  std::int64_t stepLimit_ = -1;
  std::int64_t songModeUntil_ = -1;
  std::array<BeatMark, kMaxMarks> marks_{};
  std::size_t markCount_ = 0;
  std::int64_t marksLost_ = 0;
  struct LaneView {
    bool hasVoice = false;
    std::uint32_t serial = 0;
    std::int32_t volume = 0, pan = 0, frequency = 0;
  };
  std::array<LaneView, kChannels> lanes_{};
  std::array<std::uint32_t, kChannels> hits_{};  // each channel's hits in this run
};

}  // namespace ry
