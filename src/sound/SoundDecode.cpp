// libsndfile reads from memory through its virtual I/O, so the file was read (and its size
// checked) by the caller, and a damaged file can never make the decoder wait on the disk.
#include "sound/SoundDecode.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sound/KitSet.h"

namespace ry {

namespace {
struct Memory {
  std::span<const std::uint8_t> bytes;
  sf_count_t at = 0;
};

sf_count_t memLength(void* user) {
  return static_cast<sf_count_t>(static_cast<Memory*>(user)->bytes.size());
}

sf_count_t memSeek(sf_count_t offset, int whence, void* user) {
  auto* m = static_cast<Memory*>(user);
  const auto size = static_cast<sf_count_t>(m->bytes.size());
  sf_count_t to = offset;
  if (whence == SEEK_CUR) to = m->at + offset;
  if (whence == SEEK_END) to = size + offset;
  if (to < 0 || to > size) return -1;
  m->at = to;
  return m->at;
}

sf_count_t memRead(void* out, sf_count_t count, void* user) {
  auto* m = static_cast<Memory*>(user);
  const auto size = static_cast<sf_count_t>(m->bytes.size());
  const sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - m->at));
  if (n > 0) std::memcpy(out, m->bytes.data() + m->at, static_cast<std::size_t>(n));
  m->at += n;
  return n;
}

sf_count_t memWrite(const void*, sf_count_t, void*) {
  return 0;
}

sf_count_t memTell(void* user) {
  return static_cast<Memory*>(user)->at;
}

// libsndfile's messages end in a full stop; ours add their own.
std::string trimmed(const char* message) {
  std::string s = message ? message : "";
  while (!s.empty() && (s.back() == '.' || s.back() == '\n')) s.pop_back();
  return s;
}

constexpr int kMinRate = 1000;
constexpr int kMaxRate = 384000;
}  // namespace

bool decodeSound(std::span<const std::uint8_t> bytes, DecodedSound& out, std::string& error,
                 const DecodeLimits& limits) {
  Memory memory{bytes};
  SF_VIRTUAL_IO io{memLength, memSeek, memRead, memWrite, memTell};
  SF_INFO info{};
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
  if (!file) {
    error = "it is not a sound file that can be read (" + trimmed(sf_strerror(nullptr)) + ")";
    return false;
  }
  struct Closer {
    SNDFILE* f;
    ~Closer() { sf_close(f); }
  } closer{file};
  if (info.channels < 1 || info.channels > limits.maxChannels) {
    error = "it has " + std::to_string(info.channels) + " channels; a kit sound has 1 to " +
            std::to_string(limits.maxChannels);
    return false;
  }
  if (info.samplerate < kMinRate || info.samplerate > kMaxRate) {
    error = "its rate of " + std::to_string(info.samplerate) + " Hz is outside " +
            std::to_string(kMinRate) + " to " + std::to_string(kMaxRate) + " Hz";
    return false;
  }
  const double seconds = static_cast<double>(info.frames) / info.samplerate;
  if (info.frames < 0 || seconds > limits.maxSeconds) {
    error = "it lasts " + std::to_string(static_cast<long long>(seconds)) +
            " seconds; a kit sound may last at most " +
            std::to_string(static_cast<int>(limits.maxSeconds));
    return false;
  }
  sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
  const auto frames = static_cast<std::size_t>(info.frames);
  const auto channels = static_cast<std::size_t>(info.channels);
  std::vector<float> interleaved(frames * channels);
  sf_count_t got = 0;
  while (got < info.frames) {
    const sf_count_t n =
        sf_readf_float(file, interleaved.data() + got * info.channels, info.frames - got);
    if (n <= 0) break;
    got += n;
  }
  if (got < info.frames || sf_error(file) != SF_ERR_NO_ERROR) {
    const std::string why = sf_error(file) != SF_ERR_NO_ERROR ? trimmed(sf_strerror(file)) : "";
    error = "it is damaged: it ends after " + std::to_string(got) + " of its " +
            std::to_string(info.frames) + " frames" + (why.empty() ? "" : " (" + why + ")");
    return false;
  }
  out.rate = info.samplerate;
  out.channels = info.channels;
  // Mixed down to mono: a channel's and a pad's voice is mono and placed by its pan.
  out.mono.assign(frames, 0.0f);
  const float share = 1.0f / static_cast<float>(channels);
  for (std::size_t f = 0; f < frames; ++f) {
    float sum = 0.0f;
    for (std::size_t ch = 0; ch < channels; ++ch) {
      const float v = interleaved[f * channels + ch];
      sum += std::isfinite(v) ? v : 0.0f;
    }
    out.mono[f] = sum * share;
  }
  return true;
}

std::vector<float> resampleHighQuality(std::span<const float> in, int fromRate, int toRate,
                                       std::string& error) {
  if (fromRate == toRate) return {in.begin(), in.end()};
  if (in.empty()) return {};
  const double ratio = static_cast<double>(toRate) / fromRate;
  std::vector<float> out(static_cast<std::size_t>(std::ceil(in.size() * ratio)) + 1);
  std::size_t done = 0;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  const soxr_error_t fault = soxr_oneshot(fromRate, toRate, 1, in.data(), in.size(), nullptr,
                                          out.data(), out.size(), &done, &io, &quality, nullptr);
  if (fault) {
    error = std::string("the resampler failed: ") + fault;
    return {};
  }
  out.resize(done);
  return out;
}

std::shared_ptr<const SampleData> makeKitSound(const DecodedSound& sound, int mixerRate, float gain,
                                               float pan, std::string& error) {
  std::vector<float> atMixer = resampleHighQuality(sound.mono, sound.rate, mixerRate, error);
  if (!error.empty()) return nullptr;
  std::vector<float> atRender = resampleHighQuality(sound.mono, sound.rate, kBuiltInRate, error);
  if (!error.empty()) return nullptr;
  auto out = std::make_shared<SampleData>();
  out->frames = atMixer.size();
  out->padded.assign(atMixer.size() + 4, 0.0f);
  for (std::size_t i = 0; i < atMixer.size(); ++i) out->padded[i + 1] = atMixer[i] * gain;
  // 8-bit unsigned as Render Pattern mixes it; 0 reads as silence there, so the scale ends at 1.
  out->bytes.resize(atRender.size());
  for (std::size_t i = 0; i < atRender.size(); ++i) {
    const float v = std::clamp(atRender[i] * gain, -1.0f, 1.0f);
    out->bytes[i] = static_cast<std::uint8_t>(std::clamp(std::lround(v * 128.0f) + 128L, 1L, 255L));
  }
  out->placing = placingOf(pan);
  return out;
}

}  // namespace ry
