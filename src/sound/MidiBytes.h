// MIDI as bytes: a parser that turns what arrives on a MIDI input into whole messages, whatever
// the sender does (running status, messages split across events, SysEx of any length, stray
// data bytes, real-time bytes in the middle of a message), and the clock's pulses and transport
// messages, placed on the frames of the step grid.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "sound/StepPlayer.h"

namespace ry {

// A channel message (status 0x80..0xEF with its data) or a one-byte real-time message.
struct MidiMessage {
  std::uint8_t status = 0;
  std::uint8_t data1 = 0;
  std::uint8_t data2 = 0;

  int channel() const { return status & 0x0F; }
  int kind() const { return status & 0xF0; }
  // A note-on with velocity 0 is a note-off, as senders using running status send it.
  bool noteOn() const { return kind() == 0x90 && data2 > 0; }
  bool operator==(const MidiMessage&) const = default;
};

class MidiParser {
 public:
  // Feeds bytes; `out(MidiMessage)` gets each complete message in order. Never allocates; SysEx
  // and system common messages are skipped whole, so a flood of them costs only the reading.
  template <class Out>
  void feed(const std::uint8_t* bytes, std::size_t n, Out&& out) noexcept {
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t b = bytes[i];
      if (b >= 0xF8) {  // real time: may come anywhere, changes nothing else
        out(MidiMessage{b, 0, 0});
        continue;
      }
      if (b >= 0x80) {
        have_ = 0;
        // System common and SysEx end running status; their data is skipped up to the next status.
        running_ = b < 0xF0 ? b : 0;
        continue;
      }
      if (running_ == 0) continue;  // data with no status before it (or inside a SysEx)
      data_[have_++] = b;
      if (have_ == dataBytes(running_)) {
        out(MidiMessage{running_, data_[0], have_ > 1 ? data_[1] : std::uint8_t{0}});
        have_ = 0;
      }
    }
  }
  // Forgets a message half read and the running status (a new sender, a reconnection).
  void reset() noexcept {
    running_ = 0;
    have_ = 0;
  }

 private:
  static int dataBytes(std::uint8_t status) noexcept {
    const int kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
  }

  std::uint8_t running_ = 0;
  std::array<std::uint8_t, 2> data_{};
  int have_ = 0;
};

// One message for a MIDI output, on its frame of the mixer's output.
struct MidiOutEvent {
  std::int64_t frame = 0;
  std::array<std::uint8_t, 3> bytes{};
  std::uint8_t size = 0;
};

// The MIDI clock of the step player's runs: 24 pulses a quarter note, so 12 a step (an eighth),
// Song Position and Start (or Continue from a step other than the first) before a run's first
// pulse, Stop at its end. Pulse j of a step that fired on tick T lies on tick T + j * stepTicks /
// 12, placed by the step player's own arithmetic (tick k on the anchor plus (k - 1) ms of frames,
// rounded), so pulse 0 is the step's own frame and the clock cannot drift from the steps; between
// steps a pulse is at most half a frame from its ideal time (at 48 kHz every pulse is exact). Runs
// in the audio thread: no allocation.
class MidiClock {
 public:
  static constexpr int kPulsesPerStep = 12;
  static constexpr std::size_t kQueue = 256;

  explicit MidiClock(int rate) : rate_(rate) {}

  // A mark of the last render, in order.
  void take(const BeatMark& mark) noexcept;
  // Up to `capacity` events due before frame `end`, in frame order; the rest stay for later.
  std::size_t emitUntil(std::int64_t end, MidiOutEvent* out, std::size_t capacity) noexcept;
  // The frame of pulse `j` of the step that fired on tick `tick` lasting `stepTicks` ticks.
  std::int64_t pulseFrame(std::int64_t tick, int stepTicks, int j) const noexcept;
  bool running() const noexcept { return running_; }

 private:
  void push(std::int64_t frame, std::uint8_t a, std::uint8_t b, std::uint8_t c,
            std::uint8_t size) noexcept;
  // The current step's pulses before `frame`, queued (a step or stop came before they were due).
  void flushPulses(std::int64_t frame) noexcept;

  int rate_;
  std::int64_t anchor_ = 0;
  bool starting_ = false;
  bool running_ = false;
  std::int64_t stepTick_ = 0;
  int stepTicks_ = 0;
  int nextPulse_ = kPulsesPerStep;  // none left
  std::array<MidiOutEvent, kQueue> queue_{};
  std::size_t queued_ = 0;
};

}  // namespace ry
