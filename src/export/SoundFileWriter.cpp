// libsndfile writes the container; the conversion to integers (and the dither) is ours, so what
// lands in the file does not depend on the library's own scaling. Full scale is 2^15 (2^23), as
// readers divide by it; +1.0 itself clips to the largest code.
#include "export/SoundFileWriter.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "files/AtomicFile.h"

namespace ry {

namespace {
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

// Uniform in [0, 1) from a 64-bit xorshift state.
float uniform(std::uint64_t& state) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return static_cast<float>(state >> 40) * (1.0f / 16777216.0f);
}
}  // namespace

SoundFileWriter::SoundFileWriter(const std::string& path, SampleFormat format, int rate)
    : path_(path), temporary_(temporaryNameBeside(path)), format_(format) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 2;
  info.format = sndfileFormat(format);
  file_ = sf_open(temporary_.c_str(), SFM_WRITE, &info);
  if (!file_) {
    error_ = sf_strerror(nullptr);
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
  const std::size_t n = 2 * static_cast<std::size_t>(std::max(frames, 0));
  sf_count_t written = 0;
  const SampleFormatInfo& info = formatInfo(format_);
  if (info.floating) {
    if (gain == 1.0f) {
      written = sf_write_float(file_, stereo, static_cast<sf_count_t>(n));
    } else {
      std::vector<float> scaled(stereo, stereo + n);
      for (float& v : scaled) v *= gain;
      written = sf_write_float(file_, scaled.data(), static_cast<sf_count_t>(n));
    }
  } else if (info.bits == 16) {
    // TPDF dither: the sum of two uniform values spans +-1 LSB with a triangular density, which
    // makes the rounding error independent of the signal.
    std::vector<short> out(n);
    for (std::size_t i = 0; i < n; ++i) {
      const float d = uniform(dither_) - uniform(dither_);
      const float v = std::round(stereo[i] * gain * 32768.0f + d);
      out[i] = static_cast<short>(std::clamp(v, -32768.0f, 32767.0f));
    }
    written = sf_write_short(file_, out.data(), static_cast<sf_count_t>(n));
  } else {
    // 24 bits in the top of an int, as libsndfile takes them.
    std::vector<int> out(n);
    for (std::size_t i = 0; i < n; ++i) {
      const double v = std::round(static_cast<double>(stereo[i]) * gain * 8388608.0);
      out[i] = static_cast<int>(std::clamp(v, -8388608.0, 8388607.0)) * 256;
    }
    written = sf_write_int(file_, out.data(), static_cast<sf_count_t>(n));
  }
  if (written != static_cast<sf_count_t>(n)) {
    error_ = sf_strerror(file_);
    if (error_.empty() || error_ == "No Error.") error_ = "the disk is full or cannot be written";
    return false;
  }
  return true;
}

bool SoundFileWriter::commit() {
  if (!ok()) return false;
  sf_write_sync(file_);
  const int closed = sf_close(file_);
  file_ = nullptr;
  if (closed != 0) {
    error_ = "the file could not be completed";
    std::remove(temporary_.c_str());
    return false;
  }
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    error_ = "the file could not be put in place";
    std::remove(temporary_.c_str());
    return false;
  }
  return true;
}

}  // namespace ry
