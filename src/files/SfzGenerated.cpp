// The generated sounds written as 16-bit mono PCM WAV at 48 kHz.
#include "files/SfzGenerated.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "files/BinaryWriter.h"

namespace ry {

namespace {
// Every generated sound is written at this rate, so the loader converts it like any other 48 kHz
// sample.
constexpr int kRate = 48000;

std::string wavOf(const std::vector<std::int16_t>& frames) {
  const auto dataBytes = static_cast<std::int32_t>(frames.size() * sizeof(std::int16_t));
  BinaryWriter w;
  w.writeBytes("RIFF");
  // The RIFF size is the file size minus 8: for 10 ms of silence, 480 frames give 960 data bytes
  // and 996 here.
  w.writeInt32(36 + dataBytes);
  w.writeBytes("WAVEfmt ");
  w.writeInt32(16);
  w.writeInt16(1);  // PCM
  w.writeInt16(1);  // mono
  w.writeInt32(kRate);
  // Byte rate and block align for 16-bit mono: 2 bytes a frame.
  w.writeInt32(kRate * 2);
  w.writeInt16(2);
  w.writeInt16(16);
  w.writeBytes("data");
  w.writeInt32(dataBytes);
  w.writeInt16s(frames);
  const auto& bytes = w.bytes();
  return std::string(bytes.begin(), bytes.end());
}
}  // namespace

std::string sfzGeneratedWav(std::string_view file) {
  // kRate / 100 is 480 frames, 10 ms.
  if (file == "*silence") return wavOf(std::vector<std::int16_t>(kRate / 100, 0));
  if (file != "*sine") return {};
  std::vector<std::int16_t> frames(kRate);
  // The fade covers the last 480 frames, from frame 47520 on.
  const std::size_t fadeFrom = frames.size() - kRate / 100;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    double v = std::sin(2 * std::numbers::pi * kSfzGeneratedToneHz * t);
    // The fade is linear, from full level at fadeFrom down to 1/480 at the last frame.
    if (i >= fadeFrom) v *= static_cast<double>(frames.size() - i) / (frames.size() - fadeFrom);
    frames[i] = static_cast<std::int16_t>(std::lround(v * 32767.0));
  }
  return wavOf(frames);
}

}  // namespace ry
