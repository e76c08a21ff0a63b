// One voice's sample bytes, frozen: once the mixer can play a buffer nobody writes it again, so
// the audio thread reads it without a lock. A rewrite of the voice makes a new one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "sound/StereoGain.h"

namespace ry {

struct SampleData {
  // As written, what the voice saves to a file: 8-bit unsigned at 22050 Hz. A user kit's sound
  // keeps here its copy for the 8-bit Render Pattern, and its own sound in `padded`.
  std::vector<std::uint8_t> bytes;
  // The sound as floats for the mixer, with one silent sample before and three after so the
  // cubic interpolation reads its four neighbours without bounds checks. A stereo sound keeps its
  // left side here.
  std::vector<float> padded;
  // A stereo sound's right side, padded alike and as long; empty for a mono sound. Two buffers
  // rather than interleaved frames, so that a mono sound is read exactly as it always was and
  // each side is interpolated on its own.
  std::vector<float> paddedRight;
  std::size_t frames = 0;  // samples in `padded`, padding excluded
  int fileRate = 0;        // a user's sound: the rate of the file it was decoded from
  // A user kit's own placing of the sound, applied on top of the channel's or pad's pan; the
  // built-in sounds leave it at 1, 1 (exactly no change).
  StereoGain placing{};

  std::size_t length() const { return frames; }
  const float* firstSample() const { return padded.data() + 1; }
  bool stereo() const { return !paddedRight.empty(); }
  // The right side's first sample; null for a mono sound.
  const float* firstRightSample() const { return stereo() ? paddedRight.data() + 1 : nullptr; }
};

// The mixer's reading of an unsigned 8-bit sample: (v - 128) / 128, except 0, which is silence
// (the zero bytes that pad a sound must not click).
inline float sampleValue(std::uint8_t v) {
  return v == 0 ? 0.0f : (static_cast<float>(v) - 128.0f) / 128.0f;
}

// A buffer of `size` bytes: data first, then zeros.
std::shared_ptr<const SampleData> makeSampleData(std::span<const std::uint8_t> data,
                                                 std::size_t size);

}  // namespace ry
