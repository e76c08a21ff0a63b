// The one mixer of the process: every voice's samples resampled (cubic Hermite), given its gains
// and summed into float stereo at the device's rate, through the master stage (level, limiter),
// clamped to +-1.
//
// Two threads use it. The window thread owns the voices and sends commands; the audio thread
// renders. They share only two single-producer/single-consumer queues and a frame counter: commands
// go in, spent sample buffers come back to be freed on the window thread. So rendering never
// locks, allocates, frees or waits.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "sound/AudioClock.h"
#include "sound/CommandQueue.h"
#include "sound/MasterOutput.h"
#include "sound/StepPlayer.h"
#include "sound/StereoGain.h"

namespace ry {

struct SampleData;
struct KitSet;
struct KitSound;
struct KitLayer;
class FrameTimeline;

// Sees every buffer the mixer renders, in the audio thread (benchmarks and tests observe output
// through it). It must not lock, allocate or wait.
class OutputTap {
 public:
  virtual void onRendered(std::int64_t firstFrame, const float* stereo, int frames) noexcept = 0;

 protected:
  ~OutputTap() = default;
};

class Mixer final : private ChannelLanes {
 public:
  static constexpr int kMaxVoices = 256;
  static constexpr int kMaxPendingStarts = 8;  // scheduled plays waiting per voice

  explicit Mixer(int deviceRate);
  // Frees every buffer still held; the audio thread must have stopped for good.
  ~Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  int deviceRate() const { return deviceRate_; }

  // Playback step in 32.32 fixed point for a sound at `sourceRate` Hz.
  std::uint64_t stepFor(int sourceRate) const { return stepAt(sourceRate, deviceRate_); }
  static std::uint64_t stepAt(int sourceRate, int deviceRate);

  // --- Window thread. A slot of -1 (a voice that got none) is ignored everywhere.
  // A slot for a new voice, silent and at position 0; -1 when all are taken or the mixer is closed.
  int attach(std::shared_ptr<const SampleData> samples, StereoGain gain, std::uint64_t step);
  // New samples for a voice; its position, playing state and settings stay.
  void replaceSamples(int slot, std::shared_ptr<const SampleData> samples);
  // The voice holds kit sound `sound` (0..20) of the kit given to setKit: while its samples are
  // that sound's, each play chooses among the sound's layers by its velocity (a pad, a MIDI
  // note), with a round robin of its own. -1: it plays its samples alone.
  void setVoiceSound(int slot, int sound);
  // The voice is gone: its sound ends and the slot is free again.
  void detach(int slot);
  // Starts the voice at `startTime` plus the timed lead (to the frame) or, without a time, at the
  // next buffer's first frame; nothing happens if it is sounding at that frame.
  void play(int slot, std::optional<AudioClock::time_point> startTime);
  // How long after its time a timed play sounds: long enough for the command to reach the audio
  // thread before the buffer that holds its frame is rendered. Set by the engine before any play.
  void setTimedLead(std::chrono::nanoseconds lead) { timedLead_ = lead; }
  std::chrono::nanoseconds timedLead() const { return timedLead_; }
  // Called after each play is queued, and whenever the command queue is full, so that an output
  // that has stopped for idleness starts again. Set before any command is sent.
  void setWakeUp(std::function<void()> wakeUp) { wakeUp_ = std::move(wakeUp); }
  // Ends the sound now and drops plays still waiting for their time; the position stays.
  void stop(int slot);
  void seek(int slot, std::uint32_t position);
  void setGain(int slot, StereoGain gain);
  void setStep(int slot, std::uint64_t step);
  // The kit the channels play from now on (null: the built-in kit). A channel's voice keeps the
  // sound it has until its next step, which plays the new kit's sound of the same place. The old
  // kit is handed back, and freed here, once no channel plays from it. False (nothing sent) only
  // when the audio side still holds too many earlier kits.
  bool setKit(std::shared_ptr<const KitSet> kit);
  // Frees the buffers the audio thread has handed back, and sends what waited behind a full
  // command queue.
  void reclaim();
  // Commands the window thread keeps because the command queue was full (an output that renders
  // nothing): at most a few per voice, however long it lasts.
  std::size_t commandsWaiting() const { return backlog_.size(); }
  // Plays, stops and position changes dropped behind a full queue since the mixer was made.
  std::int64_t commandsDropped() const { return dropped_; }
  // The beat: the channels sound from what the window publishes (see StepPlayer), on lanes of
  // their own beside the voices'. Never waits; null only sends what waited for room.
  void publishBeat(std::unique_ptr<PlaySnapshot> snapshot);
  // How much later than asked run `run` started (see StepPlayer::startDelayNs).
  std::int64_t beatStartDelayNs(std::uint32_t run) const { return player_.startDelayNs(run); }
  // Offline engines: the player, to watch and bound a run between renders.
  StepPlayer& stepPlayer() { return player_; }
  // Timed plays that reached the audio thread after their frame had been rendered, so that they
  // sounded late (their step ran late on the window thread), and the latest of them in frames.
  // Both start again from zero with each call.
  struct LateStarts {
    std::int64_t count = 0;
    std::int64_t worstFrames = 0;
  };
  LateStarts takeLateStarts();
  // Sample buffers sent to the audio thread and not yet handed back to the window thread.
  std::size_t buffersHeldByAudio() const { return held_; }
  // For an engine that renders on the window thread itself (offline): when a queue is full, the
  // commands are applied right away against `timeline` instead of waiting for a render.
  void renderOnThisThread(const FrameTimeline* timeline) { inlineTimeline_ = timeline; }
  // The audio thread has stopped for good: frees every buffer and ignores later commands.
  void close();
  // The master stage, applied to every buffer after the mix and before the clamp and the tap;
  // the next buffer takes it.
  void setMaster(const MasterOutput& master) noexcept {
    masterGain_.store(master.gain(), std::memory_order_relaxed);
    limiterOn_.store(master.limiter, std::memory_order_relaxed);
  }

  // Which voice a MIDI note starts (see playNoteAt): `slot` of a voice attached here, -1 none.
  // Any note outside 0..127 is ignored.
  void setNoteVoice(int note, int slot) noexcept;

  // --- Audio thread.
  void render(float* stereo, int frames, const FrameTimeline& timeline) noexcept;
  // Before the render that holds `frame` (or an earlier one): the voice of MIDI note `note` starts
  // at `frame` with its gain scaled by `velocity` (0..1), unless it is sounding then, as a pad's
  // play would. The output's MIDI input calls it in its own cycle, so a note sounds on the frame it
  // came at. False when no voice plays that note.
  bool playNoteAt(int note, float velocity, std::int64_t frame) noexcept;
  // The channels' lanes, for a driver of its own that decides the steps (the LV2 plugin follows
  // its host's transport) while the step player is left idle: called in the audio thread, between
  // renders, so each call takes effect at the frame the next render starts on.
  ChannelLanes& channelLanes() noexcept { return *this; }
  // Applies the commands waiting, as the next render does first, so that such a driver's lanes
  // see a new kit before a step at the render's first frame.
  void applyWaitingCommands(const FrameTimeline& timeline) noexcept {
    applyCommands(framesRendered_.load(std::memory_order_relaxed), timeline);
  }
  // Where the channels' lanes are mixed besides the master: `outputs[c]` holds at least the next
  // render's frames of interleaved stereo for channel c, before the master stage. Null (the
  // default) mixes them into the master only.
  void setChannelOutputs(float* const* outputs) noexcept { channelOutputs_ = outputs; }
  // Whether any voice sounds or waits for a timed start. Offline engines ask it between renders
  // on their one thread, to know when the last sound has ended.
  bool anySounding() const noexcept;
  // Output beyond full scale is kept instead of clamped to +-1. Offline engines set it before the
  // first render, so a file export can measure how far over the mix goes.
  void keepFullRange(bool keep) noexcept { keepFullRange_ = keep; }

  // --- Any thread.
  std::int64_t framesRendered() const noexcept {
    return framesRendered_.load(std::memory_order_acquire);
  }
  // The end of the last buffer in which a voice sounded, waited to start, or a command arrived.
  std::int64_t lastBusyFrame() const noexcept {
    return lastBusyFrame_.load(std::memory_order_acquire);
  }
  // Only while no audio thread runs: a command waits, or a voice sounds or waits to start.
  bool hasWorkWhileStopped() const noexcept;
  // The tap must stay alive until the mixer is closed.
  void setOutputTap(OutputTap* tap) noexcept { tap_.store(tap, std::memory_order_release); }
  // The largest sample magnitude since the last call, after the master stage and before the
  // clamp: above 1 the output clipped.
  float takePeak() noexcept { return peak_.exchange(0.0f, std::memory_order_relaxed); }

 private:
  // Heap-held reference to a sample buffer: the audio thread gets a plain pointer to it and hands
  // it back; only the window thread creates and deletes it.
  using SampleRef = std::shared_ptr<const SampleData>;
  using KitRef = std::shared_ptr<const KitSet>;

  struct Command {
    enum class Kind : std::uint8_t {
      kAttach,
      kReplace,
      kDetach,
      kPlay,
      kStop,
      kSeek,
      kGain,
      kStep,
      kKit,
      kSound
    };
    Kind kind = Kind::kStop;
    bool timed = false;
    std::uint16_t slot = 0;
    std::uint32_t position = 0;
    StereoGain gain{};
    std::uint64_t step = 0;
    std::int64_t startNs = 0;
    SampleRef* samples = nullptr;
    KitRef* kit = nullptr;

    static Command to(Kind kind, int slot) {
      Command c;
      c.kind = kind;
      c.slot = static_cast<std::uint16_t>(slot);
      return c;
    }
  };

  // A voice as the audio thread sees it.
  struct Lane {
    SampleRef* ref = nullptr;
    const float* samples = nullptr;  // first sample; samples[-1] and samples[length..+2] are 0
    // A stereo sound's right side, padded alike (`samples` is then its left side); null: mono.
    const float* samplesRight = nullptr;
    std::uint64_t end = 0;       // length in 32.32
    std::uint64_t position = 0;  // 32.32
    std::uint64_t step = 0;      // 32.32
    StereoGain gain{};
    bool attached = false;
    bool sounding = false;
    float level = 1.0f;  // the sounding play's share of the gain (an accent, a note's velocity)
    std::int64_t startedAt = 0;  // the frame the sounding play started on
    int pendingCount = 0;
    std::array<std::int64_t, kMaxPendingStarts> pending{};   // start frames, ascending
    std::array<float, kMaxPendingStarts> pendingLevel{};     // each waiting play's level
    std::array<bool, kMaxPendingStarts> pendingRetrigger{};  // starts again while sounding
    // A user kit's sound: the layer each waiting play chose (null: the lane's samples) and its
    // pitch as a ratio of the voice's step.
    std::array<const KitLayer*, kMaxPendingStarts> pendingLayer{};
    std::array<float, kMaxPendingStarts> pendingPitch{};
    // The sound a retrigger interrupted, fading out over its last fadeLeft frames, from its own
    // samples at its own step (a new hit may play another layer at another pitch).
    int fadeLeft = 0;
    float fadeLevel = 0.0f;
    std::uint64_t fadePosition = 0;
    const float* fadeSamples = nullptr;
    const float* fadeSamplesRight = nullptr;
    std::uint64_t fadeEnd = 0;
    std::uint64_t fadeStep = 0;
    // Channel lanes only: the kit and place the sound comes from (null: built-in), its rate and
    // placing, and the gain and step the player asked for before they were applied.
    const KitSet* kit = nullptr;
    int place = -1;
    int rate = 22050;
    StereoGain placing{};
    StereoGain baseGain{};
    std::uint64_t baseStep = 0;
    // A user kit's sound with layers (null: the built-in kit's way, one buffer at its rate): the
    // voice's step at the sound's own pitch, before the sounding hit's pitch.
    const KitSound* sound = nullptr;
    std::uint64_t voiceStep = 0;
    float hitPitch = 1.0f;
    // Voice lanes: the kit sound the voice holds (-1 none), its plays so far (its round-robin
    // turns), and whether its samples are a layer's rather than its own buffer's.
    int voiceSound = -1;
    std::uint32_t hits = 0;
    bool layered = false;
  };

  static constexpr std::size_t kCommandCapacity = 4096;
  static constexpr std::size_t kReturnCapacity = 1024;
  static constexpr int kMaxRetiredKits = 8;
  static constexpr std::size_t kMaxKitsHeld = 16;

  // Never waits: behind a full queue (nothing renders) a command is kept in the backlog, merged
  // with what waits there for its voice, or dropped if it cannot be heard (see keepInBacklog).
  // True when it went into the queue.
  bool send(const Command& command);
  bool pushNow(const Command& command);
  // True when nothing waits any more.
  bool flushBacklog();
  // What a voice is to be once rendering resumes, and no more: its last attach, detach or
  // samples, gain and rate; plays, stops and seeks are dropped.
  void keepInBacklog(const Command& command);
  void deleteRef(SampleRef* ref);

  // True when any command was applied.
  bool applyCommands(std::int64_t firstFrame, const FrameTimeline& timeline) noexcept;
  void apply(const Command& c, std::int64_t firstFrame, const FrameTimeline& timeline) noexcept;
  void noteLateStart(std::int64_t frames) noexcept;
  void giveBack(SampleRef* ref) noexcept;
  const KitSet* currentKit() const noexcept { return kit_ ? kit_->get() : nullptr; }
  void takeKit(KitRef* kit) noexcept;
  void bindChannel(Lane& lane, int place) noexcept;
  void applyVoice(Lane& lane) const noexcept;
  void retireUnusedKits() noexcept;
  static bool busy(const Lane& lane) noexcept {
    return lane.attached && (lane.sounding || lane.pendingCount > 0 || lane.fadeLeft > 0);
  }
  static void mixLane(Lane& lane, float* stereo, std::int64_t firstFrame, int frames,
                      int fadeFrames) noexcept;
  // Chokes, note ends and polyphony (see MixerCuts.cpp). A user kit's instrument may end what
  // other lanes play when one of its hits starts sounding; the buffer is then mixed in spans that
  // end on each such start, so that the cut falls on the hit's own frame in every lane.
  const KitSound* instrumentOf(const Lane& lane) const noexcept;
  void updateKitsCut() noexcept;
  void cutAt(std::int64_t frame) noexcept;
  void cutFor(std::size_t hit, const KitSound& sound) noexcept;
  std::int64_t nextCuttingStart(std::int64_t after) const noexcept;
  void fadeOut(Lane& lane) const noexcept;
  static void mixFade(Lane& lane, float* stereo, std::int64_t frames, int fadeFrames) noexcept;
  void insertStart(Lane& lane, std::int64_t start, float level = 1.0f, bool retrigger = false,
                   const KitLayer* layer = nullptr, float pitch = 1.0f) noexcept;
  // The layer, level and pitch of a user kit's sound for a hit (see LaneHit).
  struct SoundChoice {
    const KitLayer* layer = nullptr;
    float level = 1.0f;
    float pitch = 1.0f;
  };
  static SoundChoice chooseLayer(const KitSound& sound, const LaneHit& hit) noexcept;
  // A waiting play takes effect: its layer's samples and its pitch.
  static void startLayer(Lane& lane, const KitLayer* layer, float pitch) noexcept;
  // A play of voice lane `slot` at `start` with `velocity` (0..1): a layer of its kit sound, or its
  // own samples at that level.
  void startVoice(Lane& lane, int slot, std::int64_t start, float velocity) noexcept;
  // The step player's channel lanes (ChannelLanes), and per channel the lane of the voice a
  // recall replaced, which plays what it had started to its end.
  Lane& channelLane(int c) noexcept { return lanes_[kMaxVoices + c]; }
  Lane& replacedLane(int c) noexcept { return lanes_[kMaxVoices + kChannels + c]; }
  void newVoice(int c, int kit) noexcept override;
  void setVoice(int c, StereoGain gain, std::uint64_t step) noexcept override;
  void playAt(int c, std::int64_t frame, const LaneHit& hit) noexcept override;
  void silence(int c) noexcept override;
  static std::int64_t mixSpan(Lane& lane, float* stereo, std::int64_t frames) noexcept;
  static void mixStereoSpan(Lane& lane, float* stereo, std::int64_t n, float left,
                            float right) noexcept;
  // Adds the channels' own outputs to the master (setChannelOutputs).
  void mixChannelOutputs(float* stereo, int frames) noexcept;
  void applyMaster(float* stereo, int frames) noexcept;

  const int deviceRate_;
  // The step of the channels' default pitch, which plays a user kit's sound at its own pitch.
  const std::uint64_t defaultStep_;

  // Window thread.
  std::vector<int> freeSlots_;
  std::size_t held_ = 0;
  std::size_t kitsHeld_ = 0;
  bool closed_ = false;
  const FrameTimeline* inlineTimeline_ = nullptr;
  std::chrono::nanoseconds timedLead_{0};
  std::function<void()> wakeUp_;
  std::vector<Command> backlog_;  // in order, behind a full queue
  std::int64_t dropped_ = 0;

  // Shared.
  SpscQueue<Command, kCommandCapacity> commands_;
  SpscQueue<SampleRef*, kReturnCapacity> returns_;
  SpscQueue<KitRef*, 2 * kMaxKitsHeld> kitReturns_;
  std::atomic<std::int64_t> framesRendered_{0};
  std::atomic<std::int64_t> lastBusyFrame_{0};
  std::atomic<std::int64_t> lateStarts_{0};
  std::atomic<std::int64_t> worstLateFrames_{0};
  std::atomic<OutputTap*> tap_{nullptr};
  std::atomic<float> masterGain_{1.0f};
  std::atomic<bool> limiterOn_{false};
  std::atomic<float> peak_{0.0f};
  std::array<std::atomic<int>, 128> noteSlots_;
  static_assert(std::atomic<float>::is_always_lock_free);

  StepPlayer player_;

  // Audio thread. The voices' lanes, then one per channel for the step player, then one per
  // channel for the sound its replaced voice still plays.
  std::array<Lane, kMaxVoices + 2 * kChannels> lanes_{};
  int fadeFrames_ = 1;    // a retriggered or cut sound's fade-out: 3 ms
  bool kitsCut_ = false;  // a kit held here has an instrument whose hits cut other sounds
  bool keepFullRange_ = false;
  float* const* channelOutputs_ = nullptr;
  KitRef* kit_ = nullptr;  // null: the built-in kit
  std::array<KitRef*, kMaxRetiredKits> retired_{};
  int retiredCount_ = 0;
  float limiterGain_ = 1.0f;
  float limiterRelease_ = 0.0f;  // the share of the way back to 1 the gain goes each frame
};

}  // namespace ry
