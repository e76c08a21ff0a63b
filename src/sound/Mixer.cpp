// Mixer: the window thread's command side and the audio thread's render side.
#include "sound/Mixer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "sound/FrameTimeline.h"
#include "sound/KitSamples.h"
#include "sound/KitSet.h"
#include "sound/SampleData.h"

namespace ry {

namespace {
constexpr double kOne = 4294967296.0;  // 1.0 in 32.32 fixed point

// Catmull-Rom (cubic Hermite) through four neighbours; exact at t = 0.
inline float hermite(const float* p, float t) {
  const float xm1 = p[-1];
  const float x0 = p[0];
  const float x1 = p[1];
  const float x2 = p[2];
  const float c1 = 0.5f * (x1 - xm1);
  const float c2 = xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
  const float c3 = 0.5f * (x2 - xm1) + 1.5f * (x0 - x1);
  return ((c3 * t + c2) * t + c1) * t + x0;
}

// The channels' frequency at the pitch slider's default (three times its 7500): the built-in
// sounds' playback rate, at which a user kit's sound plays at its own recorded pitch.
constexpr int kDefaultFrequency = 3 * 7500;

// A user kit's level for a velocity v (0..1): linear, or through the kit's curve, whose points
// run from (0, 0) to (1, 1) where the kit gives none at the ends.
float curveLevel(const std::vector<std::pair<float, float>>& curve, float v) {
  if (curve.empty()) return v;
  float x0 = 0.0f, y0 = 0.0f;
  for (const auto& [x, y] : curve) {
    if (v <= x) return x > x0 ? y0 + (y - y0) * (v - x0) / (x - x0) : y;
    x0 = x;
    y0 = y;
  }
  return x0 < 1.0f ? y0 + (1.0f - y0) * (v - x0) / (1.0f - x0) : y0;
}

std::uint64_t scaledStep(std::uint64_t step, double ratio) {
  return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::llround(step * ratio)));
}
}  // namespace

Mixer::Mixer(int deviceRate)
    : deviceRate_(deviceRate),
      defaultStep_(stepAt(kDefaultFrequency, deviceRate)),
      player_(deviceRate, &Mixer::stepAt),
      fadeFrames_(std::max(1, deviceRate * 3 / 1000)) {
  limiterRelease_ = static_cast<float>(
      1.0 - std::exp(-1.0 / (MasterOutput::kReleaseSeconds * std::max(1, deviceRate))));
  kitSamples(0);  // made here, never on the audio thread
  for (std::atomic<int>& slot : noteSlots_) slot.store(-1, std::memory_order_relaxed);
  freeSlots_.reserve(kMaxVoices);
  for (int slot = kMaxVoices - 1; slot >= 0; --slot) freeSlots_.push_back(slot);
}

Mixer::~Mixer() {
  close();
}

std::uint64_t Mixer::stepAt(int sourceRate, int deviceRate) {
  const double step = static_cast<double>(sourceRate) / deviceRate * kOne;
  return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::llround(step)));
}

// --- Window thread ---

int Mixer::attach(std::shared_ptr<const SampleData> samples, StereoGain gain, std::uint64_t step) {
  if (closed_ || freeSlots_.empty()) return -1;
  const int slot = freeSlots_.back();
  freeSlots_.pop_back();
  Command c = Command::to(Command::Kind::kAttach, slot);
  c.gain = gain;
  c.step = step;
  c.samples = new SampleRef(std::move(samples));
  send(c);
  return slot;
}

void Mixer::replaceSamples(int slot, std::shared_ptr<const SampleData> samples) {
  if (slot < 0 || slot >= kMaxVoices) return;
  Command c = Command::to(Command::Kind::kReplace, slot);
  c.samples = new SampleRef(std::move(samples));
  send(c);
}

void Mixer::setVoiceSound(int slot, int sound) {
  if (slot < 0 || slot >= kMaxVoices) return;
  Command c = Command::to(Command::Kind::kSound, slot);
  c.position = static_cast<std::uint32_t>(sound < 0 || sound >= kKitPlaces ? -1 : sound);
  send(c);
}

void Mixer::detach(int slot) {
  if (slot < 0 || slot >= kMaxVoices) return;
  // The slot can be handed out again at once: the queue keeps the order, so the audio thread
  // detaches the old voice before it attaches the next one.
  freeSlots_.push_back(slot);
  Command c = Command::to(Command::Kind::kDetach, slot);
  send(c);
}

void Mixer::play(int slot, std::optional<AudioClock::time_point> startTime) {
  if (slot < 0 || slot >= kMaxVoices) return;
  Command c = Command::to(Command::Kind::kPlay, slot);
  c.timed = startTime.has_value();
  if (startTime) c.startNs = toNanoseconds(*startTime + timedLead_);
  send(c);
  if (wakeUp_) wakeUp_();
}

void Mixer::stop(int slot) {
  if (slot < 0 || slot >= kMaxVoices) return;
  Command c = Command::to(Command::Kind::kStop, slot);
  send(c);
}

void Mixer::seek(int slot, std::uint32_t position) {
  if (slot < 0 || slot >= kMaxVoices) return;
  Command c = Command::to(Command::Kind::kSeek, slot);
  c.position = position;
  send(c);
}

void Mixer::setGain(int slot, StereoGain gain) {
  if (slot < 0 || slot >= kMaxVoices) return;
  Command c = Command::to(Command::Kind::kGain, slot);
  c.gain = gain;
  send(c);
}

void Mixer::setStep(int slot, std::uint64_t step) {
  if (slot < 0 || slot >= kMaxVoices) return;
  Command c = Command::to(Command::Kind::kStep, slot);
  c.step = std::max<std::uint64_t>(1, step);
  send(c);
}

Mixer::LateStarts Mixer::takeLateStarts() {
  LateStarts late;
  late.count = lateStarts_.exchange(0, std::memory_order_relaxed);
  late.worstFrames = worstLateFrames_.exchange(0, std::memory_order_relaxed);
  return late;
}

void Mixer::noteLateStart(std::int64_t frames) noexcept {
  lateStarts_.fetch_add(1, std::memory_order_relaxed);
  // One writer (this thread): a plain compare is enough against the reader's reset.
  if (frames > worstLateFrames_.load(std::memory_order_relaxed))
    worstLateFrames_.store(frames, std::memory_order_relaxed);
}

bool Mixer::setKit(std::shared_ptr<const KitSet> kit) {
  if (closed_) return false;
  reclaim();
  if (kitsHeld_ >= kMaxKitsHeld) return false;
  Command c = Command::to(Command::Kind::kKit, 0);
  c.kit = new KitRef(std::move(kit));
  ++kitsHeld_;
  send(c);
  return true;
}

void Mixer::reclaim() {
  SampleRef* ref = nullptr;
  while (returns_.pop(ref)) {
    delete ref;
    --held_;
  }
  KitRef* kit = nullptr;
  while (kitReturns_.pop(kit)) {
    delete kit;
    --kitsHeld_;
  }
  if (closed_) return;
  player_.reclaim();
  if (!backlog_.empty()) flushBacklog();
}

void Mixer::publishBeat(std::unique_ptr<PlaySnapshot> snapshot) {
  if (closed_) return;
  if (!snapshot) {
    reclaim();
    return;
  }
  const bool starts = snapshot->kind == PlaySnapshot::Kind::kStart;
  player_.publish(std::move(snapshot));
  if (starts && wakeUp_) wakeUp_();
}

bool Mixer::send(const Command& c) {
  if (closed_) {
    delete c.samples;
    delete c.kit;
    return false;
  }
  reclaim();
  if (inlineTimeline_) {
    // Rendered on this thread: a full queue is emptied here at once.
    while (!pushNow(c)) {
      applyCommands(framesRendered_.load(std::memory_order_relaxed), *inlineTimeline_);
      reclaim();
    }
    return true;
  }
  // What waits behind a full queue keeps its order: nothing new goes past it.
  if (flushBacklog() && pushNow(c)) return true;
  if (wakeUp_) wakeUp_();
  keepInBacklog(c);
  return false;
}

bool Mixer::pushNow(const Command& c) {
  // Every buffer the audio thread holds must fit in the return queue at once, so handing one
  // back can never fail there.
  if (c.samples != nullptr && held_ >= kReturnCapacity) return false;
  if (!commands_.push(c)) return false;
  if (c.samples) ++held_;
  return true;
}

bool Mixer::flushBacklog() {
  std::size_t sent = 0;
  while (sent < backlog_.size() && pushNow(backlog_[sent])) ++sent;
  backlog_.erase(backlog_.begin(), backlog_.begin() + static_cast<std::ptrdiff_t>(sent));
  return backlog_.empty();
}

void Mixer::keepInBacklog(const Command& c) {
  using Kind = Command::Kind;
  const auto sameSlot = [&](const Command& kept) {
    return kept.kind != Kind::kKit && kept.slot == c.slot;
  };
  switch (c.kind) {
    case Kind::kKit:
      // Only the newest kit matters to a mixer that renders nothing; an older one waiting is
      // never seen by the audio side, so it is freed here.
      for (Command& kept : backlog_) {
        if (kept.kind == Kind::kKit) {
          delete kept.kit;
          --kitsHeld_;
          kept.kit = c.kit;
          return;
        }
      }
      backlog_.push_back(c);
      return;
    case Kind::kSound:
      for (Command& kept : backlog_) {
        if (sameSlot(kept) && kept.kind == c.kind) {
          kept.position = c.position;
          return;
        }
      }
      backlog_.push_back(c);
      return;
    case Kind::kPlay:
    case Kind::kStop:
    case Kind::kSeek:
      // Nothing renders: a play would be heard late or not at all, and a stop or a position is
      // for a sound nobody hears. Dropped.
      ++dropped_;
      return;
    case Kind::kAttach:
    case Kind::kDetach:
      // Either one starts the voice's lane over: what waits for the slot before it is spent.
      for (const Command& kept : backlog_)
        if (sameSlot(kept)) delete kept.samples;
      std::erase_if(backlog_, sameSlot);
      backlog_.push_back(c);
      return;
    case Kind::kReplace:
      for (Command& kept : backlog_) {
        if (sameSlot(kept) && (kept.kind == Kind::kAttach || kept.kind == Kind::kReplace)) {
          delete kept.samples;
          kept.samples = c.samples;
          return;
        }
      }
      backlog_.push_back(c);
      return;
    case Kind::kGain:
    case Kind::kStep:
      for (Command& kept : backlog_) {
        if (sameSlot(kept) && kept.kind == c.kind) {
          kept.gain = c.gain;
          kept.step = c.step;
          return;
        }
      }
      backlog_.push_back(c);
      return;
  }
}

void Mixer::close() {
  if (closed_) return;
  closed_ = true;
  // The audio thread is gone, so this thread may take its side of both queues.
  Command c;
  while (commands_.pop(c)) {
    delete c.samples;
    delete c.kit;
  }
  for (const Command& kept : backlog_) {
    delete kept.samples;
    delete kept.kit;
  }
  backlog_.clear();
  delete kit_;
  kit_ = nullptr;
  for (int i = 0; i < retiredCount_; ++i) delete retired_[i];
  retiredCount_ = 0;
  KitRef* kit = nullptr;
  while (kitReturns_.pop(kit)) delete kit;
  kitsHeld_ = 0;
  for (Lane& lane : lanes_) {
    delete lane.ref;
    lane = Lane{};
  }
  SampleRef* ref = nullptr;
  while (returns_.pop(ref)) delete ref;
  held_ = 0;
  player_.close();
}

// --- Audio thread ---

void Mixer::giveBack(SampleRef* ref) noexcept {
  // Cannot fail: held_ < kReturnCapacity whenever a buffer is sent.
  if (ref) returns_.push(ref);
}

bool Mixer::applyCommands(std::int64_t firstFrame, const FrameTimeline& timeline) noexcept {
  Command c;
  bool any = false;
  while (commands_.pop(c)) {
    apply(c, firstFrame, timeline);
    any = true;
  }
  return any;
}

bool Mixer::hasWorkWhileStopped() const noexcept {
  if (!commands_.empty() || player_.playing()) return true;
  for (const Lane& lane : lanes_) {
    if (busy(lane)) return true;
  }
  return false;
}

void Mixer::apply(const Command& c, std::int64_t firstFrame,
                  const FrameTimeline& timeline) noexcept {
  Lane& lane = lanes_[c.slot];
  switch (c.kind) {
    case Command::Kind::kKit:
      takeKit(c.kit);
      break;
    case Command::Kind::kAttach:
      giveBack(lane.ref);
      lane = Lane{};
      lane.ref = c.samples;
      lane.samples = (*c.samples)->firstSample();
      lane.samplesRight = (*c.samples)->firstRightSample();
      lane.end = static_cast<std::uint64_t>((*c.samples)->length()) << 32;
      lane.gain = c.gain;
      lane.step = c.step;
      lane.voiceStep = c.step;
      lane.attached = true;
      break;
    case Command::Kind::kReplace:
      if (!lane.attached) {
        giveBack(c.samples);
        break;
      }
      giveBack(lane.ref);
      lane.ref = c.samples;
      lane.samples = (*c.samples)->firstSample();
      lane.samplesRight = (*c.samples)->firstRightSample();
      lane.end = static_cast<std::uint64_t>((*c.samples)->length()) << 32;
      lane.position = std::min(lane.position, lane.end);
      // What a layer of the old sound played is over: the voice's own step again.
      if (lane.layered) lane.step = lane.voiceStep;
      lane.layered = false;
      lane.kit = nullptr;
      lane.pendingLayer = {};
      lane.pendingPitch.fill(1.0f);
      break;
    case Command::Kind::kDetach:
      giveBack(lane.ref);
      lane = Lane{};
      break;
    case Command::Kind::kPlay: {
      if (!lane.attached || lane.pendingCount == kMaxPendingStarts) break;
      std::int64_t start = firstFrame;
      if (c.timed) {
        const std::int64_t due = timeline.frameAt(fromNanoseconds(c.startNs));
        if (due < firstFrame) noteLateStart(firstFrame - due);
        start = std::max(firstFrame, due);
      }
      startVoice(lane, c.slot, start, 1.0f);
      break;
    }
    case Command::Kind::kStop:
      lane.sounding = false;
      lane.pendingCount = 0;
      break;
    case Command::Kind::kSeek:
      lane.position = std::min(static_cast<std::uint64_t>(c.position) << 32, lane.end);
      break;
    case Command::Kind::kGain:
      lane.gain = c.gain;
      break;
    case Command::Kind::kStep:
      lane.step = c.step;
      lane.voiceStep = c.step;
      break;
    case Command::Kind::kSound:
      lane.voiceSound = static_cast<std::int32_t>(c.position);
      break;
  }
}

void Mixer::insertStart(Lane& lane, std::int64_t start, float level, bool retrigger,
                        const KitLayer* layer, float pitch) noexcept {
  if (!lane.attached || lane.pendingCount == kMaxPendingStarts) return;
  int i = lane.pendingCount++;
  for (; i > 0 && lane.pending[i - 1] > start; --i) {
    lane.pending[i] = lane.pending[i - 1];
    lane.pendingLevel[i] = lane.pendingLevel[i - 1];
    lane.pendingRetrigger[i] = lane.pendingRetrigger[i - 1];
    lane.pendingLayer[i] = lane.pendingLayer[i - 1];
    lane.pendingPitch[i] = lane.pendingPitch[i - 1];
  }
  lane.pending[i] = start;
  lane.pendingLevel[i] = level;
  lane.pendingRetrigger[i] = retrigger;
  lane.pendingLayer[i] = layer;
  lane.pendingPitch[i] = pitch;
}

Mixer::SoundChoice Mixer::chooseLayer(const KitSound& sound, const LaneHit& hit) noexcept {
  const float v = static_cast<float>(std::clamp(hit.velocity, 0, 127)) / 127.0f;
  const int turn =
      sound.sequenceLength > 1
          ? static_cast<int>(hit.number % static_cast<std::uint32_t>(sound.sequenceLength)) + 1
          : 0;
  // 24 bits of each half of the draw, exact in a float and below 1.
  constexpr float kUnit = 1.0f / 16777216.0f;
  const float r = static_cast<float>(static_cast<std::uint32_t>(hit.draw) >> 8) * kUnit;
  // The first layer whose velocity range, turn and random range all hold the hit. A kit whose
  // ranges leave gaps, or whose turns miss one, still sounds: then the layer nearest in velocity
  // among those of the hit's turn and draw, failing those the nearest of all.
  const KitLayer* best = nullptr;
  float bestScore = 0.0f;
  for (const KitLayer& l : sound.layers) {
    const float off = v < l.minVelocity   ? l.minVelocity - v
                      : v > l.maxVelocity ? v - l.maxVelocity
                                          : 0.0f;
    const bool ownTurn = turn == 0 || l.sequencePosition == 0 || l.sequencePosition == turn;
    const bool drawn = r >= l.randomLow && r < l.randomHigh;
    const float score = off + (ownTurn ? 0.0f : 2.0f) + (drawn ? 0.0f : 4.0f);
    if (!best || score < bestScore) {
      best = &l;
      bestScore = score;
      if (score == 0.0f) break;
    }
  }
  SoundChoice out;
  out.layer = best;
  out.level = curveLevel(sound.velocityCurve, v) * (best ? best->gain : 1.0f);
  // Either way of the layer's pitch, up to the sound's random pitch.
  const float spread = static_cast<float>(static_cast<std::uint32_t>(hit.draw >> 40)) * kUnit;
  const float cents =
      (best ? best->pitchCents : 0.0f) + (2.0f * spread - 1.0f) * sound.randomPitchCents;
  out.pitch = cents == 0.0f ? 1.0f : std::exp2(cents / 1200.0f);
  return out;
}

void Mixer::startLayer(Lane& lane, const KitLayer* layer, float pitch) noexcept {
  if (!layer || !layer->samples) {
    // A voice whose last play was a layer plays its own buffer again.
    if (lane.layered && lane.ref && *lane.ref) {
      lane.samples = (*lane.ref)->firstSample();
      lane.samplesRight = (*lane.ref)->firstRightSample();
      lane.end = static_cast<std::uint64_t>((*lane.ref)->length()) << 32;
      lane.position = std::min(lane.position, lane.end);
      lane.step = lane.voiceStep;
      lane.hitPitch = 1.0f;
      lane.layered = false;
    }
    return;
  }
  lane.layered = lane.ref != nullptr;
  const SampleData& s = *layer->samples;
  lane.samples = s.firstSample();
  lane.samplesRight = s.firstRightSample();
  lane.end = static_cast<std::uint64_t>(s.length()) << 32;
  lane.position = std::min(lane.position, lane.end);
  lane.hitPitch = pitch;
  lane.step = pitch == 1.0f ? lane.voiceStep : scaledStep(lane.voiceStep, pitch);
}

void Mixer::startVoice(Lane& lane, int slot, std::int64_t start, float velocity) noexcept {
  const KitSet* kit = currentKit();
  const KitSound* sound = nullptr;
  if (kit && lane.voiceSound >= 0 && lane.voiceSound < kKitPlaces && lane.ref) {
    const KitSound& s = kit->sounds[static_cast<std::size_t>(lane.voiceSound)];
    // Only while the voice holds that kit's sound: a voice told of another kit first plays its
    // own buffer until it is given the sound.
    if (!s.layers.empty() && lane.ref->get() == s.samples.get()) sound = &s;
  }
  if (lane.kit && lane.kit != kit && busy(lane)) {
    // Another kit: what the old one's layers play ends, as a channel's does at its next step.
    lane.sounding = false;
    lane.pendingCount = 0;
    lane.fadeLeft = 0;
  }
  if (!sound) {
    insertStart(lane, start, velocity);
    return;
  }
  LaneHit hit;
  hit.velocity = static_cast<int>(std::lround(std::clamp(velocity, 0.0f, 1.0f) * 127.0f));
  hit.number = lane.hits++;
  hit.draw = grooveDraw(0, hit.number, slot, 3);
  const SoundChoice choice = chooseLayer(*sound, hit);
  // The voice's gain holds the gain of the layer its buffer is (soundPlacing); the chosen layer's
  // replaces it.
  float own = 0.0f;
  for (const KitLayer& layer : sound->layers) {
    if (layer.samples == sound->samples) own = std::max(own, layer.gain);
  }
  lane.kit = kit;
  insertStart(lane, start, own > 0.0f ? choice.level / own : choice.level, false, choice.layer,
              choice.pitch);
}

void Mixer::takeKit(KitRef* kit) noexcept {
  if (kit_) {
    if (retiredCount_ == kMaxRetiredKits) {
      // Kits changed faster than steps came: the channels move to the newest at once, so every
      // older kit can go back.
      for (int c = 0; c < kChannels; ++c) {
        Lane& lane = channelLane(c);
        if (lane.place >= 0) lane.kit = nullptr;
      }
      // Voices playing layers of those kits stop; their next play chooses from the new one.
      for (int slot = 0; slot < kMaxVoices; ++slot) {
        Lane& lane = lanes_[static_cast<std::size_t>(slot)];
        if (!lane.kit) continue;
        lane.sounding = false;
        lane.pendingCount = 0;
        lane.fadeLeft = 0;
        lane.kit = nullptr;
      }
      for (int i = 0; i < retiredCount_; ++i) kitReturns_.push(retired_[i]);
      retiredCount_ = 0;
      kitReturns_.push(kit_);
      kit_ = kit;
      updateKitsCut();
      for (int c = 0; c < kChannels; ++c) {
        Lane& lane = channelLane(c);
        if (lane.place >= 0) {
          bindChannel(lane, lane.place);
          lane.sounding = false;
          lane.position = 0;
          lane.fadeLeft = 0;
          // Layers chosen from the kits just let go of: those plays take the new kit's sound.
          lane.pendingLayer = {};
          lane.pendingPitch.fill(1.0f);
        }
        replacedLane(c) = Lane{};
      }
      return;
    }
    retired_[retiredCount_++] = kit_;
  }
  kit_ = kit;
  updateKitsCut();
}

void Mixer::retireUnusedKits() noexcept {
  int kept = 0;
  for (int i = 0; i < retiredCount_; ++i) {
    const KitSet* old = retired_[i]->get();
    bool used = false;
    if (old && old != currentKit()) {
      for (int c = 0; c < kChannels && !used; ++c) {
        used = channelLane(c).kit == old || (busy(replacedLane(c)) && replacedLane(c).kit == old);
      }
      for (int slot = 0; slot < kMaxVoices && !used; ++slot) {
        const Lane& lane = lanes_[static_cast<std::size_t>(slot)];
        used = lane.kit == old && busy(lane);
      }
    }
    if (used) {
      retired_[kept++] = retired_[i];
    } else {
      // Cannot fail: the window thread never lets more kits out than the queue holds.
      kitReturns_.push(retired_[i]);
    }
  }
  if (kept != retiredCount_) {
    retiredCount_ = kept;
    updateKitsCut();
  }
}

// Channel lane `lane` plays place `place` of the current kit, with the gain and step the player
// last asked for; its position and starts are left to the caller.
void Mixer::bindChannel(Lane& lane, int place) noexcept {
  const KitSet* kit = currentKit();
  const SampleData* samples = nullptr;
  const KitSound* sound = nullptr;
  int rate = kBuiltInRate;
  if (kit) {
    // Indexes past the 21 places play the kit's further instruments; one the kit lacks is silent.
    sound = kitSoundAt(*kit, place);
    if (sound) {
      samples = sound->samples.get();
      rate = sound->rate;
    }
  } else {
    // The built-in kit's buffers live as long as the process, so the lane holds no reference.
    samples = kitSamples(place).get();
  }
  lane.kit = kit;
  lane.place = place;
  // A sound with layers chooses one at each hit; its gain and pan are applied here, not in its
  // samples (which several sounds may share).
  lane.sound = sound && !sound->layers.empty() ? sound : nullptr;
  lane.hitPitch = 1.0f;
  if (!samples) {
    lane.attached = false;
    return;
  }
  lane.samples = samples->firstSample();
  lane.samplesRight = samples->firstRightSample();
  lane.end = static_cast<std::uint64_t>(samples->length()) << 32;
  lane.position = std::min(lane.position, lane.end);
  lane.rate = rate;
  lane.placing = lane.sound ? placingOf(lane.sound->pan) : samples->placing;
  lane.attached = true;
  applyVoice(lane);
}

void Mixer::applyVoice(Lane& lane) const noexcept {
  lane.gain = {lane.baseGain.left * lane.placing.left, lane.baseGain.right * lane.placing.right};
  if (lane.sound) {
    // The default pitch plays the sample at its own recorded pitch, and the slider keeps its
    // musical meaning around it: the same ratio to the default as for the built-in sounds.
    const double ratio = static_cast<double>(lane.baseStep) / static_cast<double>(defaultStep_);
    lane.voiceStep = scaledStep(stepAt(lane.rate, deviceRate_), ratio);
    lane.step = lane.hitPitch == 1.0f ? lane.voiceStep : scaledStep(lane.voiceStep, lane.hitPitch);
    return;
  }
  // The player counts the channel's pitch against the built-in rate; a user kit's sound is at
  // its own rate, so its step is scaled by the same ratio. The built-in kit's is left exact.
  lane.step = lane.rate == kBuiltInRate
                  ? lane.baseStep
                  : static_cast<std::uint64_t>(std::llround(static_cast<double>(lane.baseStep) *
                                                            lane.rate / kBuiltInRate));
  lane.step = std::max<std::uint64_t>(1, lane.step);
  lane.fadeStep = lane.step;
}

void Mixer::newVoice(int c, int kit) noexcept {
  Lane& lane = channelLane(c);
  // What the old voice plays or is about to start (a recall right after a step) is not cut: it
  // goes on in a lane of its own until it ends.
  if (busy(lane)) replacedLane(c) = lane;
  lane = Lane{};
  bindChannel(lane, kit);
}

void Mixer::setVoice(int c, StereoGain gain, std::uint64_t step) noexcept {
  Lane& lane = channelLane(c);
  lane.baseGain = gain;
  lane.baseStep = std::max<std::uint64_t>(1, step);
  applyVoice(lane);
}

void Mixer::playAt(int c, std::int64_t frame, const LaneHit& hit) noexcept {
  Lane& lane = channelLane(c);
  if (lane.place >= 0 && lane.kit != currentKit()) {
    // A new kit reaches a channel at its next step: the old sound ends, the new one starts.
    lane.sounding = false;
    lane.position = 0;
    lane.pendingCount = 0;
    lane.fadeLeft = 0;
    bindChannel(lane, lane.place);
  }
  if (lane.sound) {
    const SoundChoice choice = chooseLayer(*lane.sound, hit);
    insertStart(lane, frame, choice.level, hit.retrigger, choice.layer, choice.pitch);
  } else {
    insertStart(lane, frame, hit.level, hit.retrigger);
  }
}

void Mixer::silence(int c) noexcept {
  Lane& lane = channelLane(c);
  lane.sounding = false;
  lane.pendingCount = 0;
  lane.position = 0;
  lane.fadeLeft = 0;
  replacedLane(c) = Lane{};
}

void Mixer::render(float* stereo, int frames, const FrameTimeline& timeline) noexcept {
  if (frames <= 0) return;
  const std::int64_t first = framesRendered_.load(std::memory_order_relaxed);
  bool working = applyCommands(first, timeline);
  std::fill_n(stereo, 2 * frames, 0.0f);
  if (channelOutputs_) {
    for (int c = 0; c < kChannels; ++c) std::fill_n(channelOutputs_[c], 2 * frames, 0.0f);
  }
  player_.beginBuffer(first, timeline, *this);
  // The buffer is mixed in spans between the ticks that do something (a step, a recall, an edit
  // the window made before that tick), each taking effect on its own frame.
  const std::int64_t end = first + frames;
  for (std::int64_t from = first; from < end;) {
    player_.runUntil(from, *this);
    std::int64_t to = std::min(end, player_.nextWorkFrame());
    if (kitsCut_) {
      cutAt(from);
      to = std::min(to, nextCuttingStart(from));
    }
    const int n = static_cast<int>(to - from);
    for (std::size_t i = 0; i < lanes_.size(); ++i) {
      Lane& lane = lanes_[i];
      if (busy(lane)) {
        float* out = channelOutputs_ && i >= kMaxVoices
                         ? channelOutputs_[(i - kMaxVoices) % kChannels]
                         : stereo;
        mixLane(lane, out + 2 * (from - first), from, n, fadeFrames_);
        working = true;
      }
    }
    from = to;
  }
  if (channelOutputs_) mixChannelOutputs(stereo, frames);
  if (retiredCount_ > 0) retireUnusedKits();
  working = working || player_.playing();
  if (working) lastBusyFrame_.store(first + frames, std::memory_order_release);
  applyMaster(stereo, frames);
  if (!keepFullRange_) {
    for (int i = 0; i < 2 * frames; ++i) stereo[i] = std::clamp(stereo[i], -1.0f, 1.0f);
  }
  framesRendered_.store(first + frames, std::memory_order_release);
  if (OutputTap* tap = tap_.load(std::memory_order_acquire)) tap->onRendered(first, stereo, frames);
}

void Mixer::mixChannelOutputs(float* stereo, int frames) noexcept {
  for (int c = 0; c < kChannels; ++c) {
    const float* own = channelOutputs_[c];
    for (int i = 0; i < 2 * frames; ++i) stereo[i] += own[i];
  }
}

void Mixer::setNoteVoice(int note, int slot) noexcept {
  if (note < 0 || note >= static_cast<int>(noteSlots_.size())) return;
  noteSlots_[static_cast<std::size_t>(note)].store(slot, std::memory_order_relaxed);
}

bool Mixer::playNoteAt(int note, float velocity, std::int64_t frame) noexcept {
  if (note < 0 || note >= static_cast<int>(noteSlots_.size())) return false;
  const int slot = noteSlots_[static_cast<std::size_t>(note)].load(std::memory_order_relaxed);
  if (slot < 0 || slot >= kMaxVoices) return false;
  Lane& lane = lanes_[static_cast<std::size_t>(slot)];
  if (!lane.attached) return false;
  // The velocity holds for the sound this note starts; a voice still sounding keeps its own.
  startVoice(lane, slot, std::max(frame, framesRendered_.load(std::memory_order_relaxed)),
             std::clamp(velocity, 0.0f, 1.0f));
  lastBusyFrame_.store(framesRendered_.load(std::memory_order_relaxed), std::memory_order_release);
  return true;
}

void Mixer::applyMaster(float* stereo, int frames) noexcept {
  const float gain = masterGain_.load(std::memory_order_relaxed);
  if (gain != 1.0f) {
    for (int i = 0; i < 2 * frames; ++i) stereo[i] *= gain;
  }
  if (limiterOn_.load(std::memory_order_relaxed)) {
    // No look-ahead: a frame that would pass the ceiling lowers the gain at once, on itself, so
    // nothing passes; the gain then returns to 1 over the release time.
    float g = limiterGain_;
    for (int k = 0; k < frames; ++k) {
      float* frame = stereo + 2 * k;
      const float level = std::max(std::fabs(frame[0]), std::fabs(frame[1]));
      g += (1.0f - g) * limiterRelease_;
      if (level * g > MasterOutput::kCeiling) g = MasterOutput::kCeiling / level;
      frame[0] *= g;
      frame[1] *= g;
    }
    limiterGain_ = g;
  } else {
    limiterGain_ = 1.0f;
  }
  float peak = 0.0f;
  for (int i = 0; i < 2 * frames; ++i) peak = std::max(peak, std::fabs(stereo[i]));
  // The window thread only ever takes the peak back to 0, so raising it needs no lock.
  float shown = peak_.load(std::memory_order_relaxed);
  while (peak > shown && !peak_.compare_exchange_weak(shown, peak, std::memory_order_relaxed)) {
  }
}

bool Mixer::anySounding() const noexcept {
  return std::any_of(lanes_.begin(), lanes_.end(), [](const Lane& lane) { return busy(lane); });
}

void Mixer::mixLane(Lane& lane, float* stereo, std::int64_t firstFrame, int frames,
                    int fadeFrames) noexcept {
  const std::int64_t end = firstFrame + frames;
  std::int64_t cursor = firstFrame;
  for (;;) {
    const std::int64_t next =
        lane.pendingCount > 0 && lane.pending[0] < end ? lane.pending[0] : end;
    if (cursor < next) {
      float* out = stereo + 2 * (cursor - firstFrame);
      if (lane.fadeLeft > 0) mixFade(lane, out, next - cursor, fadeFrames);
      // A sound that ends before `next` leaves the rest silent.
      if (lane.sounding) mixSpan(lane, out, next - cursor);
      cursor = next;
    }
    if (next == end) break;
    // A waiting play takes effect now; a voice still sounding ignores it unless it retriggers.
    const float level = lane.pendingLevel[0];
    const bool retrigger = lane.pendingRetrigger[0];
    const KitLayer* layer = lane.pendingLayer[0];
    const float pitch = lane.pendingPitch[0];
    std::copy(lane.pending.begin() + 1, lane.pending.begin() + lane.pendingCount,
              lane.pending.begin());
    std::copy(lane.pendingLevel.begin() + 1, lane.pendingLevel.begin() + lane.pendingCount,
              lane.pendingLevel.begin());
    std::copy(lane.pendingRetrigger.begin() + 1, lane.pendingRetrigger.begin() + lane.pendingCount,
              lane.pendingRetrigger.begin());
    std::copy(lane.pendingLayer.begin() + 1, lane.pendingLayer.begin() + lane.pendingCount,
              lane.pendingLayer.begin());
    std::copy(lane.pendingPitch.begin() + 1, lane.pendingPitch.begin() + lane.pendingCount,
              lane.pendingPitch.begin());
    --lane.pendingCount;
    if (!lane.sounding) {
      lane.sounding = true;
      lane.level = level;
      lane.startedAt = next;
      startLayer(lane, layer, pitch);
    } else if (retrigger) {
      // The sound so far fades out over a few milliseconds (no click) while the hit starts.
      lane.fadePosition = lane.position;
      lane.fadeSamples = lane.samples;
      lane.fadeSamplesRight = lane.samplesRight;
      lane.fadeEnd = lane.end;
      lane.fadeStep = lane.step;
      lane.fadeLevel = lane.level;
      lane.fadeLeft = fadeFrames;
      lane.position = 0;
      lane.level = level;
      lane.startedAt = next;
      startLayer(lane, layer, pitch);
    }
  }
}

void Mixer::mixFade(Lane& lane, float* stereo, std::int64_t frames, int fadeFrames) noexcept {
  const std::int64_t n = std::min<std::int64_t>(frames, lane.fadeLeft);
  const float scale = lane.fadeLevel / static_cast<float>(fadeFrames);
  std::uint64_t pos = lane.fadePosition;
  for (std::int64_t k = 0; k < n; ++k) {
    if (pos >= lane.fadeEnd) {
      lane.fadeLeft = 0;
      return;
    }
    const float g = scale * static_cast<float>(lane.fadeLeft - k);
    const float t = static_cast<float>(static_cast<std::uint32_t>(pos)) * (1.0f / 4294967296.0f);
    const float y = hermite(lane.fadeSamples + (pos >> 32), t) * g;
    // A stereo sound's right side fades alike; a mono one feeds both outputs.
    const float yRight =
        lane.fadeSamplesRight ? hermite(lane.fadeSamplesRight + (pos >> 32), t) * g : y;
    stereo[2 * k] += y * lane.gain.left;
    stereo[2 * k + 1] += yRight * lane.gain.right;
    pos += lane.fadeStep;
  }
  lane.fadePosition = pos;
  lane.fadeLeft -= static_cast<int>(n);
}

std::int64_t Mixer::mixSpan(Lane& lane, float* stereo, std::int64_t frames) noexcept {
  const std::uint64_t remaining = lane.end > lane.position ? lane.end - lane.position : 0;
  const std::uint64_t framesLeft = (remaining + lane.step - 1) / lane.step;
  const std::int64_t n = std::min<std::int64_t>(frames, static_cast<std::int64_t>(framesLeft));
  const float* samples = lane.samples;
  // A level of 1 leaves the gains exactly as they are.
  const float left = lane.gain.left * lane.level;
  const float right = lane.gain.right * lane.level;
  const std::uint64_t step = lane.step;
  std::uint64_t pos = lane.position;
  if (lane.samplesRight) {
    mixStereoSpan(lane, stereo, n, left, right);
  } else if (step == (std::uint64_t{1} << 32) && static_cast<std::uint32_t>(pos) == 0) {
    // A sound at the output's own rate (a user kit's, converted at load) lands on whole samples:
    // the interpolation at t = 0 is the sample itself, so it is read straight.
    const float* from = samples + (pos >> 32);
    for (std::int64_t k = 0; k < n; ++k) {
      stereo[2 * k] += from[k] * left;
      stereo[2 * k + 1] += from[k] * right;
    }
    lane.position = pos + static_cast<std::uint64_t>(n) * step;
  } else {
    for (std::int64_t k = 0; k < n; ++k) {
      const float t = static_cast<float>(static_cast<std::uint32_t>(pos)) * (1.0f / 4294967296.0f);
      const float y = hermite(samples + (pos >> 32), t);
      stereo[2 * k] += y * left;
      stereo[2 * k + 1] += y * right;
      pos += step;
    }
    lane.position = pos;
  }
  if (static_cast<std::uint64_t>(n) == framesLeft) {
    // Played to the end: stopped by itself, and the next play starts from the beginning.
    lane.sounding = false;
    lane.position = 0;
  }
  return n;
}

// A stereo sound: each side interpolated on its own and sent to its own output, so the channel's
// pan (which lowers one side and keeps the other at full) acts as a balance.
void Mixer::mixStereoSpan(Lane& lane, float* stereo, std::int64_t n, float left,
                          float right) noexcept {
  const float* l = lane.samples;
  const float* r = lane.samplesRight;
  const std::uint64_t step = lane.step;
  std::uint64_t pos = lane.position;
  if (step == (std::uint64_t{1} << 32) && static_cast<std::uint32_t>(pos) == 0) {
    const std::size_t at = static_cast<std::size_t>(pos >> 32);
    for (std::int64_t k = 0; k < n; ++k) {
      stereo[2 * k] += l[at + static_cast<std::size_t>(k)] * left;
      stereo[2 * k + 1] += r[at + static_cast<std::size_t>(k)] * right;
    }
    lane.position = pos + static_cast<std::uint64_t>(n) * step;
    return;
  }
  for (std::int64_t k = 0; k < n; ++k) {
    const float t = static_cast<float>(static_cast<std::uint32_t>(pos)) * (1.0f / 4294967296.0f);
    stereo[2 * k] += hermite(l + (pos >> 32), t) * left;
    stereo[2 * k + 1] += hermite(r + (pos >> 32), t) * right;
    pos += step;
  }
  lane.position = pos;
}

}  // namespace ry
