// The stereo test mix: the first eight steps of the grid laid out with the sound files of the
// switched-on channels and mixed two bytes at a time into "total.wav". The mix runs frame by
// frame so the window can handle its events in between.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sequencer/Channel.h"

namespace ry {

struct TestMixChannel {
  bool switchedOn = false;  // the channel's check box
  std::string soundPath;    // the file read for the channel
  std::array<std::int16_t, kSteps> stepOn{};
};

class StereoTestMix {
 public:
  static constexpr int kStepsUsed = 8;
  static constexpr std::size_t kStepBytes = 18000;
  static constexpr std::size_t kMixBytes = kStepBytes * kStepsUsed;  // 144000
  static constexpr int kFrames = static_cast<int>(kMixBytes / 2);
  static constexpr std::uint16_t kTypeTag = 8;

  // Reads the files of the switched-on channels and lays out their tracks. Fails, naming the
  // channel (counted from 1) and the path, when a file cannot be read or has no "data" tag,
  // or when the file giving the header is shorter than the header.
  static std::optional<StereoTestMix> prepare(const std::array<TestMixChannel, kChannels>& channels,
                                              std::string* error = nullptr);

  // Appends the two bytes of frame `frame`, which must be framesMixed().
  void mixFrame(int frame);
  int framesMixed() const { return static_cast<int>(mix_.size() / 2); }
  bool complete() const { return mix_.size() == kMixBytes; }
  const std::vector<std::uint8_t>& mix() const { return mix_; }
  // 40 bytes from the last switched-on channel's file; empty when no channel was on.
  const std::vector<std::uint8_t>& header() const { return header_; }

  // What a complete mix writes: the header, the mix length (32-bit little-endian), the type
  // tag (16-bit) and a length descriptor (the byte count again, 32-bit little-endian), then
  // the mix bytes.
  std::vector<std::uint8_t> content() const;

  // Writes content() from the file's first byte; bytes of an older, longer file beyond it
  // stay as they were. The file is replaced whole, so a failure leaves the old one intact.
  bool writeTo(const std::string& path, std::string* error = nullptr) const;

 private:
  StereoTestMix() = default;

  std::vector<std::vector<std::uint8_t>> tracks_;  // kMixBytes each
  std::vector<std::uint8_t> header_;
  std::vector<std::uint8_t> mix_;
};

}  // namespace ry
