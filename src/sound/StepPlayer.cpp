// The player's two sides. Ticks are numbered from 1 after Play; tick k falls on anchorFrame_ plus
// (k - 1) milliseconds of frames, counted exactly, so every step lies on one grid of the output's
// frames whatever the window or the output's wake-ups do.
#include "sound/StepPlayer.h"

#include <algorithm>
#include <limits>

#include "sound/FrameTimeline.h"
#include "sound/Voice.h"

namespace ry {

namespace {
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
constexpr int kKitRate = 22050;  // the kit sounds' own rate
}  // namespace

StepPlayer::StepPlayer(int deviceRate, StepFor stepFor)
    : deviceRate_(deviceRate), stepFor_(stepFor) {}

StepPlayer::~StepPlayer() {
  close();
}

// --- Window thread ---

void StepPlayer::publish(std::unique_ptr<PlaySnapshot> snapshot) {
  if (closed_ || !snapshot) return;
  const bool edit = snapshot->kind == PlaySnapshot::Kind::kEdit;
  if (edit && !waiting_.empty() && waiting_.back()->kind == PlaySnapshot::Kind::kEdit &&
      waiting_.back()->run == snapshot->run) {
    waiting_.back() = std::move(snapshot);
  } else {
    // Play and Stop carry the whole beat too: edits still waiting before them say nothing more.
    if (!edit) {
      std::erase_if(waiting_, [](const std::unique_ptr<PlaySnapshot>& w) {
        return w->kind == PlaySnapshot::Kind::kEdit;
      });
    }
    waiting_.push_back(std::move(snapshot));
  }
  reclaim();
}

void StepPlayer::reclaim() {
  if (closed_) return;
  PlaySnapshot* done = nullptr;
  while (fromAudio_.pop(done)) {
    delete done;
    --inFlight_;
  }
  // Every snapshot the audio thread holds fits the return queue at once, so giving one back never
  // fails there.
  // Edits leave room in the queue for Play and Stop, which must get through while an output that
  // is closed for idleness takes nothing: Play is what opens it.
  while (!waiting_.empty() &&
         inFlight_ <
             (waiting_.front()->kind == PlaySnapshot::Kind::kEdit ? kEditsInFlight : kQueue)) {
    PlaySnapshot* next = waiting_.front().get();
    if (!toAudio_.push(next)) break;
    waiting_.front().release();
    waiting_.pop_front();
    ++inFlight_;
  }
}

std::int64_t StepPlayer::startDelayNs(std::uint32_t run) const {
  if (delayRun_.load(std::memory_order_acquire) != run) return 0;
  return delayNs_.load(std::memory_order_relaxed);
}

void StepPlayer::close() {
  if (closed_) return;
  closed_ = true;
  // The audio thread is gone: this thread takes its side too.
  PlaySnapshot* s = nullptr;
  while (toAudio_.pop(s)) delete s;
  while (fromAudio_.pop(s)) delete s;
  for (std::size_t i = 0; i < pendingCount_; ++i) delete pending_[i];
  pendingCount_ = 0;
  delete base_;
  base_ = nullptr;
  waiting_.clear();
  inFlight_ = 0;
  playing_ = false;
}

// --- Audio thread ---

void StepPlayer::giveBack(PlaySnapshot* s) noexcept {
  if (s) fromAudio_.push(s);
}

SongSlots StepPlayer::song() const noexcept {
  return base_ ? SongSlots(base_->song) : SongSlots();
}

std::int64_t StepPlayer::frameOfTick(std::int64_t tick) const noexcept {
  return anchorFrame_ + ((tick - 1) * deviceRate_ + 500) / 1000;
}

std::int64_t StepPlayer::frameOfTickTwelfths(std::int64_t twelfths) const noexcept {
  // Twelve times frameOfTick's arithmetic: at a whole tick the two give the same frame.
  return anchorFrame_ + ((twelfths - 12) * deviceRate_ + 6000) / 12000;
}

void StepPlayer::mark(const BeatMark& m) noexcept {
  if (markCount_ == marks_.size()) {
    ++marksLost_;
    return;
  }
  marks_[markCount_++] = m;
}

std::size_t StepPlayer::takeMarks(BeatMark* out, std::size_t capacity) noexcept {
  const std::size_t n = std::min(capacity, markCount_);
  std::copy_n(marks_.begin(), n, out);
  markCount_ = 0;
  return n;
}

void StepPlayer::setBase(PlaySnapshot* s) noexcept {
  if (base_ != s) giveBack(base_);
  base_ = s;
}

void StepPlayer::dropPending() noexcept {
  for (std::size_t i = 0; i < pendingCount_; ++i) giveBack(pending_[i]);
  pendingCount_ = 0;
}

void StepPlayer::beginBuffer(std::int64_t frame, const FrameTimeline& timeline,
                             ChannelLanes& lanes) noexcept {
  renderFrame_ = frame;
  PlaySnapshot* s = nullptr;
  while (toAudio_.pop(s)) take(s, frame, timeline, lanes);
  takeDue(lanes);
}

void StepPlayer::take(PlaySnapshot* s, std::int64_t frame, const FrameTimeline& timeline,
                      ChannelLanes& lanes) noexcept {
  if (s->kind != PlaySnapshot::Kind::kStart) {
    // What the window did at a tick the player has not reached yet waits for that tick.
    if (playing_ && s->run == run_ && s->tag > ticks_) {
      hold(s, lanes);
    } else {
      takeNow(s, lanes);
    }
    return;
  }
  dropPending();
  run_ = s->run;
  playing_ = true;
  ticks_ = 0;
  stepsFired_ = 0;
  hits_ = {};
  state_ = s->state;
  setBase(s);
  const auto firstTick =
      s->tickZero + std::chrono::nanoseconds(s->leadNs) + std::chrono::milliseconds(1);
  const std::int64_t asked = timeline.frameAt(firstTick);
  // An output that started after the first tick was due (a stream opening on Play) moves the whole
  // run, so the first step lies on the grid of the steps after it.
  anchorFrame_ = std::max(asked, frame);
  delayNs_.store((anchorFrame_ - asked) * 1'000'000'000LL / deviceRate_, std::memory_order_relaxed);
  delayRun_.store(run_, std::memory_order_release);
  mark({BeatMark::Kind::kStart, anchorFrame_, 1, state_.stepIndex, state_.stepTicks});
  syncLanes(lanes);
}

void StepPlayer::hold(PlaySnapshot* s, ChannelLanes& lanes) noexcept {
  if (pendingCount_ == kPendingMax) {
    // The window is far ahead: its oldest change is taken early rather than lost.
    PlaySnapshot* oldest = pending_[0];
    std::copy(pending_.begin() + 1, pending_.begin() + pendingCount_, pending_.begin());
    --pendingCount_;
    takeNow(oldest, lanes);
  }
  pending_[pendingCount_++] = s;
}

void StepPlayer::takeNow(PlaySnapshot* s, ChannelLanes& lanes) noexcept {
  if (s->kind == PlaySnapshot::Kind::kStop) {
    // Stop pressed (tagged 0: silence at once), or the end of a song the window's clock reached,
    // which the player may have reached by itself already.
    stopRun(lanes, s->tag == 0);
    state_ = s->state;
    setBase(s);
    syncLanes(lanes);
  } else if (!playing_) {
    state_ = s->state;
    setBase(s);
    syncLanes(lanes);
  } else if (s->run != run_) {
    giveBack(s);  // an edit of a run that is over
  } else {
    adopt(s, lanes);
  }
}

void StepPlayer::takeDue(ChannelLanes& lanes) noexcept {
  while (pendingCount_ > 0 && (!playing_ || pending_[0]->tag <= ticks_)) {
    PlaySnapshot* s = pending_[0];
    std::copy(pending_.begin() + 1, pending_.begin() + pendingCount_, pending_.begin());
    --pendingCount_;
    takeNow(s, lanes);
  }
}

void StepPlayer::adopt(PlaySnapshot* s, ChannelLanes& lanes) noexcept {
  const std::int64_t from = std::min(s->tag, ticks_);
  state_ = s->state;
  setBase(s);
  // The window took this state some ticks ago (it is behind): the ticks since are run again on it
  // without sound, since they have sounded already.
  for (std::int64_t t = from; t < ticks_;) {
    const std::int64_t n = std::min<std::int64_t>(sequence::countingTicksAhead(state_), ticks_ - t);
    sequence::count(state_, static_cast<std::int32_t>(n));
    t += n;
    if (t == ticks_) break;
    const TickOutcome out = sequence::tick(state_, song());
    ++t;
    if (out.songEnded) {
      stopRun(lanes, false);
      break;
    }
  }
  syncLanes(lanes);
}

void StepPlayer::stopRun(ChannelLanes& lanes, bool silence) noexcept {
  if (playing_) mark({BeatMark::Kind::kStop, renderFrame_, ticks_, state_.stepIndex, 0});
  if (silence) {
    for (int c = 0; c < kChannels; ++c) lanes.silence(c);
  }
  playing_ = false;
}

std::int64_t StepPlayer::earlyFrames() const noexcept {
  int most = 0;
  for (const ChannelGroove& g : state_.groove.channels) most = std::max<int>(most, g.humanizeMs);
  return most == 0 ? 0 : (std::int64_t{most} * deviceRate_ + 999) / 1000 + 1;
}

void StepPlayer::syncLanes(ChannelLanes& lanes) noexcept {
  for (int c = 0; c < kChannels; ++c) {
    const PlayVoice& v = state_.channels[c].voice;
    LaneView& lane = lanes_[c];
    if (!v.exists || v.kit < 0) continue;  // 21 on: the kit's further instruments
    const bool fresh = !lane.hasVoice || lane.serial != v.serial;
    if (fresh) {
      lanes.newVoice(c, v.kit);
      lane.hasVoice = true;
      lane.serial = v.serial;
    }
    if (fresh || lane.volume != v.volume || lane.pan != v.pan || lane.frequency != v.frequency) {
      lanes.setVoice(c, stereoGain(v.volume, v.pan),
                     stepFor_(playbackRate(v.frequency, kKitRate), deviceRate_));
      lane.volume = v.volume;
      lane.pan = v.pan;
      lane.frequency = v.frequency;
    }
  }
}

std::int64_t StepPlayer::nextWorkFrame() const noexcept {
  if (!playing_ || (stepLimit_ >= 0 && stepsFired_ >= stepLimit_)) return kNever;
  // A humanized step runs early enough to place a hit ahead of its frame.
  std::int64_t at = frameOfTick(ticks_ + sequence::countingTicksAhead(state_) + 1) - earlyFrames();
  if (pendingCount_ > 0) at = std::min(at, frameOfTick(pending_[0]->tag));
  return at;
}

std::int64_t StepPlayer::nextStepFrame() const noexcept {
  return frameOfTick(ticks_ + sequence::countingTicksAhead(state_) + 1);
}

void StepPlayer::runUntil(std::int64_t frame, ChannelLanes& lanes) noexcept {
  renderFrame_ = frame;
  while (nextWorkFrame() <= frame) runTick(lanes);
}

void StepPlayer::runTick(ChannelLanes& lanes) noexcept {
  std::int64_t next = ticks_ + sequence::countingTicksAhead(state_) + 1;
  if (pendingCount_ > 0) next = std::min(next, pending_[0]->tag);
  sequence::count(state_, static_cast<std::int32_t>(next - ticks_ - 1));
  ticks_ = next - 1;
  if (songModeUntil_ >= 0 && stepsFired_ >= songModeUntil_) state_.songMode = false;
  const TickOutcome out = sequence::tick(state_, song(), stepsFired_);
  ++ticks_;
  const std::int64_t frame = std::max(frameOfTick(ticks_), renderFrame_);
  if (out.stepFired) {
    for (int c = 0; c < kChannels; ++c) {
      if ((out.sounded & (1u << c)) == 0) continue;
      // A swung or humanized step waits in the lane for its own frame.
      const GrooveHit& hit = out.hits[c];
      const std::int64_t at = frame + delayFrames(hit.delay, out.stepTicks, deviceRate_);
      const LaneHit laneHit{velocityGain(hit.velocity), hit.retrigger, hit.velocity, hits_[c]++,
                            soundDraw(state_.groove, stepsFired_, c)};
      lanes.playAt(c, std::max(at, renderFrame_), laneHit);
    }
    ++stepsFired_;
    mark({BeatMark::Kind::kStep, frame, ticks_, out.step, state_.stepTicks});
  }
  // A recall at the end of the pass gives the channels new voices; what the old ones play (this
  // tick's step among them) rings on. The end of a song lets the last step ring too.
  if (out.songEnded) {
    stopRun(lanes, false);
  } else {
    syncLanes(lanes);
  }
  takeDue(lanes);
}

}  // namespace ry
