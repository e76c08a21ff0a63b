// libsndfile writes the container; the conversion to integers (and the dither) is ours, so what
// lands in the file does not depend on the library's own scaling. Full scale is 2^15 (2^23), as
// readers divide by it; +1.0 itself clips to the largest code.
#include "export/SoundFileWriter.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "files/AtomicFile.h"

namespace ry {

namespace {
std::string sizeText(std::uint64_t bytes) {
  char text[48];
  if (bytes >= (std::uint64_t{1} << 30)) {
    std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / (1 << 30));
  } else if (bytes >= (std::uint64_t{1} << 20)) {
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
  } else {
    std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
  }
  return text;
}

std::string durationText(std::uint64_t frames, int rate) {
  char text[48];
  const double hours = static_cast<double>(frames) / rate / 3600.0;
  std::snprintf(text, sizeof text, "%.1f hours", hours);
  return text;
}

int sndfileFormat(SampleFormat format) {
  switch (format) {
    case SampleFormat::kWav16:
      return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case SampleFormat::kWav24:
      return SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    case SampleFormat::kWavFloat:
      return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    case SampleFormat::kFlac16:
      return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case SampleFormat::kFlac24:
      return SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
  }
  return 0;
}

// Triangular noise of +-1 LSB: the difference of two uniform values in [0, 1), both taken from one
// step of a 64-bit xorshift generator.
float triangular(std::uint64_t& state) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  const auto a = static_cast<float>(static_cast<std::uint32_t>(state) >> 8);
  const auto b = static_cast<float>(static_cast<std::uint32_t>(state >> 32) >> 8);
  return (a - b) * (1.0f / 16777216.0f);
}

// libsndfile's messages end in a full stop; ours add their own.
std::string withoutFullStop(std::string text) {
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
  return text;
}

// Where an infinite value lands in a float file: far past full scale, as it was meant, but finite.
constexpr float kMaxFloatLevel = 64.0f;

// Rounds to the nearest integer code within [low, high]; NaN, which std::clamp lets through,
// is silence.
int quantise(float v, float low, float high) {
  if (std::isnan(v)) return 0;
  v = std::clamp(v, low, high);
  return static_cast<int>(v < 0 ? v - 0.5f : v + 0.5f);
}
}  // namespace

SoundFileWriter::SoundFileWriter(const std::string& path, SampleFormat format, int rate,
                                 std::int64_t expectedFrames, const SoundFileLimits& limits)
    : path_(path), temporary_(temporaryNameBeside(path)), format_(format) {
  const SampleFormatInfo& formatDetails = formatInfo(format);
  const std::uint64_t frameBytes = 2 * static_cast<std::uint64_t>(formatDetails.bits / 8);
  const auto expected = static_cast<std::uint64_t>(std::max<std::int64_t>(expectedFrames, 0));
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 2;
  info.format = sndfileFormat(format);
  if (formatDetails.flac) {
    framesAllowed_ = limits.flacFrames;
    tooLong_ = "the mix is too long for a FLAC file, which holds at most " +
               durationText(limits.flacFrames, rate) + " at this rate; export it as WAV";
    if (expected > framesAllowed_) {
      error_ = tooLong_;
      return;
    }
  } else if (expected * frameBytes > limits.wavDataBytes) {
    // RF64 keeps the WAV layout with 64-bit sizes; readers of long WAVs know it.
    info.format = SF_FORMAT_RF64 | (info.format & SF_FORMAT_SUBMASK);
    framesAllowed_ = std::numeric_limits<std::uint64_t>::max();
    note_ = "the mix is longer than a WAV file can hold (" + sizeText(limits.wavDataBytes) +
            " of samples), so it is written as RF64, the WAV form for long files";
  } else {
    framesAllowed_ = limits.wavDataBytes / frameBytes;
    tooLong_ = "the mix is too long for a WAV file, which holds at most " +
               sizeText(limits.wavDataBytes) + " of samples";
  }
  file_ = sf_open(temporary_.c_str(), SFM_WRITE, &info);
  if (!file_) {
    error_ = withoutFullStop(sf_strerror(nullptr));
    std::remove(temporary_.c_str());
  }
}

SoundFileWriter::~SoundFileWriter() {
  discard();
}

void SoundFileWriter::discard() {
  if (!file_) return;
  sf_close(file_);
  file_ = nullptr;
  std::remove(temporary_.c_str());
}

bool SoundFileWriter::write(const float* stereo, int frames, float gain) {
  if (!ok()) return false;
  if (static_cast<std::uint64_t>(framesWritten_) + static_cast<std::uint64_t>(std::max(frames, 0)) >
      framesAllowed_) {
    error_ = tooLong_;
    return false;
  }
  const std::size_t n = 2 * static_cast<std::size_t>(std::max(frames, 0));
  sf_count_t written = 0;
  const SampleFormatInfo& info = formatInfo(format_);
  if (info.floating) {
    // A float file keeps what goes past full scale, but never a value that is not a number: a
    // reader would play it as a burst or stop.
    const bool clean = std::all_of(stereo, stereo + n, [](float v) { return std::isfinite(v); });
    if (gain == 1.0f && clean) {
      written = sf_write_float(file_, stereo, static_cast<sf_count_t>(n));
    } else {
      std::vector<float> scaled(stereo, stereo + n);
      for (float& v : scaled) {
        v *= gain;
        if (!std::isfinite(v)) v = std::isinf(v) ? std::copysign(kMaxFloatLevel, v) : 0.0f;
      }
      written = sf_write_float(file_, scaled.data(), static_cast<sf_count_t>(n));
    }
  } else if (info.bits == 16) {
    // TPDF dither: the sum of two uniform values spans +-1 LSB with a triangular density, which
    // makes the rounding error independent of the signal.
    std::vector<short> out(n);
    const float scale = gain * 32768.0f;
    for (std::size_t i = 0; i < n; ++i) {
      out[i] = static_cast<short>(
          quantise(stereo[i] * scale + triangular(dither_), -32768.0f, 32767.0f));
    }
    written = sf_write_short(file_, out.data(), static_cast<sf_count_t>(n));
  } else {
    // 24 bits in the top of an int, as libsndfile takes them.
    std::vector<int> out(n);
    const float scale = gain * 8388608.0f;
    for (std::size_t i = 0; i < n; ++i) {
      out[i] = quantise(stereo[i] * scale, -8388608.0f, 8388607.0f) * 256;
    }
    written = sf_write_int(file_, out.data(), static_cast<sf_count_t>(n));
  }
  if (written != static_cast<sf_count_t>(n)) {
    error_ = withoutFullStop(sf_strerror(file_));
    if (error_.empty() || error_ == "No Error") error_ = "the disk is full or cannot be written";
    return false;
  }
  framesWritten_ += std::max(frames, 0);
  return true;
}

bool SoundFileWriter::commit() {
  if (!ok()) {
    discard();
    return false;
  }
  const int closed = sf_close(file_);
  file_ = nullptr;
  if (closed != 0) {
    error_ = "the file could not be completed";
    std::remove(temporary_.c_str());
    return false;
  }
  // The file as a reader will see it: a header that counts fewer frames than were written would
  // lose the end of the mix without a word.
  SF_INFO check{};
  sf_private_tag* readBack = sf_open(temporary_.c_str(), SFM_READ, &check);
  if (readBack) sf_close(readBack);
  if (!readBack || check.frames != framesWritten_) {
    error_ = readBack ? "the file reads back " + std::to_string(check.frames) + " of the " +
                            std::to_string(framesWritten_) + " frames written"
                      : "the file written cannot be read back";
    std::remove(temporary_.c_str());
    return false;
  }
  // The program's atomic save: a cancel or a failure never touches the file it replaces, and a
  // file that is replaced keeps its links, mode and owner.
  std::string why;
  if (!replaceWithFile(path_, temporary_, &why)) {
    error_ = why;
    return false;
  }
  return true;
}

}  // namespace ry
