// Each byte pair of a track counts high byte first, and the sum's top byte is taken from bits
// 16..23: the mix is a test pattern of the channels' layout, not listenable audio.
#include "tools/StereoTestMix.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string_view>

#include "files/AtomicFile.h"

namespace ry {

namespace {

// Bytes of the source file copied into the header; the "data" tag written after them makes the
// 40-byte header that content() extends.
constexpr std::size_t kHeaderBytes = 36;

void setError(std::string* error, const std::string& what) {
  if (error) *error = what;
}

// Writes `bytes` bytes of `value` lowest first: 144000 (0x00023280) gives 80 32 02 00, and 8 with
// two bytes gives 08 00.
void appendLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Half of n with an odd n's .5 going to the even neighbour: 5 gives 2, 7 gives 4.
std::size_t halfToEven(std::size_t n) {
  const std::size_t half = n / 2;
  return (n % 2 == 1 && half % 2 == 1) ? half + 1 : half;
}

}  // namespace

std::optional<StereoTestMix> StereoTestMix::prepare(
    const std::array<TestMixChannel, kChannels>& channels, std::string* error) {
  StereoTestMix result;
  for (int c = 0; c < kChannels; ++c) {
    const TestMixChannel& channel = channels[static_cast<std::size_t>(c)];
    if (!channel.switchedOn) continue;
    const std::string who = "channel " + std::to_string(c + 1) + " (" + channel.soundPath + ")";
    std::string file;
    std::string why;
    if (!readWholeFile(channel.soundPath, file, &why)) {
      setError(error, "cannot read the sound file of " + who + ": " + why);
      return std::nullopt;
    }
    // The first "data" anywhere in the file, header bytes included, is taken as the chunk tag.
    const std::size_t q = std::string_view(file).find("data");
    if (q == std::string_view::npos) {
      setError(error, "the sound file of " + who + " has no \"data\" chunk");
      return std::nullopt;
    }
    // Only the last switched-on channel supplies the header, so only its file must hold at least
    // kHeaderBytes.
    const bool lastOn = std::none_of(channels.begin() + c + 1, channels.end(),
                                     [](const TestMixChannel& x) { return x.switchedOn; });
    if (lastOn) {
      if (file.size() < kHeaderBytes) {
        setError(error, "the sound file of " + who + " is too short for a wave header");
        return std::nullopt;
      }
      result.header_.assign(file.begin(), file.begin() + kHeaderBytes);
      result.header_.insert(result.header_.end(), {'d', 'a', 't', 'a'});
    }
    // The sound starts after the tag and its four length bytes; min keeps it at the file's end
    // when the file stops sooner, which makes h zero.
    const std::size_t soundStart = std::min(file.size(), q + 8);
    const std::size_t h = halfToEven(file.size() - soundStart);
    const auto sound = file.begin() + static_cast<std::ptrdiff_t>(soundStart);

    // A set step takes the sound and then as many zeros as it falls short of or exceeds a
    // step, so a long sound pushes the later steps back; the mix ends after kMixBytes.
    std::vector<std::uint8_t> track(kMixBytes, 0);
    std::size_t at = 0;
    for (std::size_t s = 0; s < kStepsUsed && at < kMixBytes; ++s) {
      // A step value of 0 or below counts as off and leaves a silent step.
      if (channel.stepOn[s] < 1) {
        at += kStepBytes;
        continue;
      }
      const std::size_t n = std::min(h, kMixBytes - at);
      std::copy(sound, sound + static_cast<std::ptrdiff_t>(n),
                track.begin() + static_cast<std::ptrdiff_t>(at));
      // With h = 6000 a set step advances 6000 + 12000 = 18000 bytes; with h = 20000 it advances
      // 20000 + 2000 = 22000.
      at += h + (h > kStepBytes ? h - kStepBytes : kStepBytes - h);
    }
    result.tracks_.push_back(std::move(track));
  }
  // Room for the whole mix up front, so the push_backs in mixFrame do not reallocate.
  result.mix_.reserve(kMixBytes);
  return result;
}

void StereoTestMix::mixFrame(int frame) {
  // Out-of-order frames and frames past kFrames throw, so mix_ never exceeds kMixBytes.
  if (frame != framesMixed() || frame >= kFrames) {
    throw std::logic_error("frames are mixed in order; expected frame " +
                           std::to_string(framesMixed()) + ", got " + std::to_string(frame));
  }
  const std::size_t at = 2 * static_cast<std::size_t>(frame);
  std::uint32_t t = 0;
  // Without tracks t stays 0. Two tracks each holding 0x80 0x00 give t = 65536, written as 01 00.
  for (const auto& track : tracks_) t += 256u * track[at] + track[at + 1];
  mix_.push_back(static_cast<std::uint8_t>(t / 65536));
  mix_.push_back(static_cast<std::uint8_t>(t % 256));
}

std::vector<std::uint8_t> StereoTestMix::content() const {
  std::vector<std::uint8_t> out(header_);
  appendLe(out, static_cast<std::uint32_t>(kMixBytes), 4);
  appendLe(out, kTypeTag, 2);
  appendLe(out, static_cast<std::uint32_t>(mix_.size()), 4);
  out.insert(out.end(), mix_.begin(), mix_.end());
  return out;
}

bool StereoTestMix::writeTo(const std::string& path, std::string* error) const {
  if (!complete()) {
    setError(error, "the mix is not complete");
    return false;
  }
  std::vector<std::uint8_t> bytes = content();
  std::string old;
  std::string why;
  std::error_code ec;
  // A failed existence check sets ec and counts as no old file.
  const bool exists = std::filesystem::exists(path, ec);
  if (exists && !readWholeFile(path, old, &why, kMaxWaveFileBytes)) {
    setError(error, "cannot read the old file: " + why);
    return false;
  }
  // The old file's tail beyond the new content is appended unchanged.
  if (old.size() > bytes.size())
    bytes.insert(bytes.end(), old.begin() + static_cast<std::ptrdiff_t>(bytes.size()), old.end());
  if (!writeFileAtomically(path, bytes, &why)) {
    setError(error, why);
    return false;
  }
  return true;
}

}  // namespace ry
