// A user's sound file made ready for the mixer: decoded by libsndfile from bytes already read
// (WAV of 8 to 32 bits or float, FLAC, Ogg/Vorbis, AIFF; mono or stereo; any rate), a stereo file
// keeping its two sides (other channel counts mixed down to mono), and converted once to the
// mixer's rate by libsoxr at its high quality. Render Pattern's 8-bit copy is always mono.
//
// Why libsoxr: a drum hit is mostly transients and cymbal noise reaching the top of the band, so
// what a converter lets through above the new Nyquist frequency is heard as aliasing at once.
// libsoxr's high quality is a linear-phase filter with a passband to about 91% of the lower
// Nyquist frequency and more than 100 dB of stopband, it is fast (a whole kit converts in a
// fraction of a second), and Debian ships it. The mixer's cubic interpolation stays only for the
// channels' pitch, as it is for the built-in sounds.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sound/SampleData.h"

namespace ry {

struct DecodeLimits {
  // A drum sound is a few seconds long; anything beyond this is not a kit's sound, and 21 of them
  // at the limit still fit in memory.
  double maxSeconds = 30.0;
  int maxChannels = 8;
  // The decoded mono samples at the file's own rate, checked against what the header claims
  // before anything is allocated: 30 s at the highest rate taken. The decoder reads in small
  // chunks, so its memory is this and a chunk, whatever the channels.
  std::size_t maxDecodedBytes = std::size_t{30} * 384000 * sizeof(float);
};

// The loudest sample level a decoded sound keeps: a float file may go past full scale, but a
// value of 1e38 is a broken file, and summed or filtered it would overflow to infinity.
inline constexpr float kMaxDecodedLevel = 64.0f;

struct DecodedSound {
  std::vector<float> mono;  // every channel mixed down (what the 8-bit copy is made from)
  // A two-channel file's own sides, for the mixer; empty for any other file.
  std::vector<float> left, right;
  int rate = 0;
  int channels = 0;  // as the file had them
};

// False, with the reason in `error`, for bytes that are not a sound file libsndfile reads, a file
// that ends before the frames it claims (a damaged FLAC), or one over the limits. Samples that are
// not finite become silence and the others are kept within +-kMaxDecodedLevel.
bool decodeSound(std::span<const std::uint8_t> bytes, DecodedSound& out, std::string& error,
                 const DecodeLimits& limits = {});

// `in` at `fromRate` converted to `toRate` by libsoxr (high quality); empty with `error` set when
// the library refuses.
std::vector<float> resampleHighQuality(std::span<const float> in, int fromRate, int toRate,
                                       std::string& error);

// What a kit place plays, straight from the file's bytes: decoded a chunk at a time and fed to the
// two converters as it goes, so that memory holds the file and the converted sound but never the
// whole sound at the file's own rate (30 s at 384 kHz would be 46 MB). The same sound as
// decodeSound then makeKitSound; null with `error` on a fault.
std::shared_ptr<const SampleData> decodeKitSound(std::span<const std::uint8_t> bytes, int mixerRate,
                                                 float gain, float pan, std::string& error,
                                                 const DecodeLimits& limits = {});

// The frozen buffer a kit place plays: floats at `mixerRate` times `gain` (both sides of a stereo
// sound), placed by `pan` (-1..1), with the 8-bit 22050 Hz mono copy Render Pattern mixes. Null
// with `error` on a fault.
std::shared_ptr<const SampleData> makeKitSound(const DecodedSound& sound, int mixerRate, float gain,
                                               float pan, std::string& error);

}  // namespace ry
