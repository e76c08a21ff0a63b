// The MIDI clock's arithmetic and queue.
#include "sound/MidiBytes.h"

#include <algorithm>

namespace ry {

std::int64_t MidiClock::pulseFrame(std::int64_t tick, int stepTicks, int j) const noexcept {
  // The step player's frame of tick k is anchor + ((k - 1) * rate + 500) / 1000; in twelfths of a
  // tick the same arithmetic gives the same frame at every whole tick.
  const std::int64_t twelfths = (tick - 1) * kPulsesPerStep + std::int64_t{j} * stepTicks;
  return anchor_ + (twelfths * rate_ + 6000) / 12000;
}

void MidiClock::push(std::int64_t frame, std::uint8_t a, std::uint8_t b, std::uint8_t c,
                     std::uint8_t size) noexcept {
  if (queued_ == queue_.size()) return;  // cannot happen at 13 events a step; never blocks
  queue_[queued_++] = MidiOutEvent{frame, {a, b, c}, size};
}

void MidiClock::flushPulses(std::int64_t frame) noexcept {
  // A step that came early (the tempo went up in the middle of a step) still gets its twelve
  // pulses, the rest at the new step's frame: a follower counts pulses.
  for (; nextPulse_ < kPulsesPerStep; ++nextPulse_) {
    push(std::min(frame, pulseFrame(stepTick_, stepTicks_, nextPulse_)), 0xF8, 0, 0, 1);
  }
}

void MidiClock::take(const BeatMark& mark) noexcept {
  switch (mark.kind) {
    case BeatMark::Kind::kStart:
      if (running_) flushPulses(mark.frame);
      anchor_ = mark.frame;
      starting_ = true;
      running_ = false;
      nextPulse_ = kPulsesPerStep;
      break;
    case BeatMark::Kind::kStep:
      flushPulses(mark.frame);
      if (starting_) {
        // Song Position counts sixteenths: two a step.
        const int sixteenths = std::max(0, mark.step) * 2;
        push(mark.frame, 0xF2, static_cast<std::uint8_t>(sixteenths & 0x7F),
             static_cast<std::uint8_t>((sixteenths >> 7) & 0x7F), 3);
        push(mark.frame, mark.step == 0 ? 0xFA : 0xFB, 0, 0, 1);
        starting_ = false;
        running_ = true;
      }
      stepTick_ = mark.tick;
      stepTicks_ = std::max(1, mark.stepTicks);
      nextPulse_ = 0;
      break;
    case BeatMark::Kind::kStop:
      if (running_) {
        for (; nextPulse_ < kPulsesPerStep; ++nextPulse_) {
          const std::int64_t f = pulseFrame(stepTick_, stepTicks_, nextPulse_);
          if (f >= mark.frame) break;
          push(f, 0xF8, 0, 0, 1);
        }
        push(mark.frame, 0xFC, 0, 0, 1);
      }
      nextPulse_ = kPulsesPerStep;
      starting_ = false;
      running_ = false;
      break;
  }
}

std::size_t MidiClock::emitUntil(std::int64_t end, MidiOutEvent* out,
                                 std::size_t capacity) noexcept {
  std::size_t n = 0;
  std::size_t used = 0;
  while (used < queued_ && n < capacity && queue_[used].frame < end) out[n++] = queue_[used++];
  std::copy(queue_.begin() + static_cast<std::ptrdiff_t>(used),
            queue_.begin() + static_cast<std::ptrdiff_t>(queued_), queue_.begin());
  queued_ -= used;
  if (queued_ > 0) return n;  // what is queued goes first
  while (running_ && nextPulse_ < kPulsesPerStep && n < capacity) {
    const std::int64_t f = pulseFrame(stepTick_, stepTicks_, nextPulse_);
    if (f >= end) break;
    out[n++] = MidiOutEvent{f, {0xF8, 0, 0}, 1};
    ++nextPulse_;
  }
  return n;
}

}  // namespace ry
