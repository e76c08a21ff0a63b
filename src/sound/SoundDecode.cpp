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

// A sample as the mixer takes it: silence for what is not a number, a broken file's huge values
// held at the loudest level kept.
float keptLevel(float v) {
  if (!std::isfinite(v)) return 0.0f;
  return std::clamp(v, -kMaxDecodedLevel, kMaxDecodedLevel);
}

constexpr int kMinRate = 1000;
constexpr int kMaxRate = 384000;
}  // namespace

namespace {
// The decoder's one pass: the header checked against the limits, then the frames read a chunk at a
// time, mixed down to mono and handed to `take` (mono samples, a stereo file's left and right
// sides or null, count); `started` hears the rate, channels and claimed frames before the first
// chunk, so that its caller can reserve what it keeps. False with the reason in `error`.
template <typename Started, typename Take>
bool decodeInChunks(std::span<const std::uint8_t> bytes, std::string& error,
                    const DecodeLimits& limits, Started started, Take take) {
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
  const auto frames = static_cast<std::size_t>(info.frames);
  // What the header claims is checked before a byte is allocated: a small damaged file may claim
  // hours at the highest rate.
  if (frames > limits.maxDecodedBytes / sizeof(float)) {
    error = "it would take " + std::to_string(frames * sizeof(float) >> 20) +
            " MiB decoded; a kit sound may take at most " +
            std::to_string(limits.maxDecodedBytes >> 20) + " MiB";
    return false;
  }
  sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
  const auto channels = static_cast<std::size_t>(info.channels);
  // Mixed down to mono a chunk at a time for the 8-bit copy, and a stereo file's sides split for
  // the mixer; the file's channels are never held whole.
  constexpr std::size_t kChunkFrames = 4096;
  std::vector<float> chunk(kChunkFrames * channels);
  std::vector<float> mono(kChunkFrames);
  const bool stereo = channels == 2;
  std::vector<float> left(stereo ? kChunkFrames : 0), right(stereo ? kChunkFrames : 0);
  if (!started(info.samplerate, info.channels, frames, error)) return false;
  const float share = 1.0f / static_cast<float>(channels);
  std::size_t got = 0;
  while (got < frames) {
    const std::size_t want = std::min(kChunkFrames, frames - got);
    const sf_count_t n = sf_readf_float(file, chunk.data(), static_cast<sf_count_t>(want));
    if (n <= 0) break;
    for (std::size_t f = 0; f < static_cast<std::size_t>(n); ++f) {
      float sum = 0.0f;
      for (std::size_t ch = 0; ch < channels; ++ch) {
        sum += keptLevel(chunk[f * channels + ch]);
      }
      mono[f] = sum * share;
      if (stereo) {
        left[f] = keptLevel(chunk[2 * f]);
        right[f] = keptLevel(chunk[2 * f + 1]);
      }
    }
    if (!take(mono.data(), stereo ? left.data() : nullptr, stereo ? right.data() : nullptr,
              static_cast<std::size_t>(n), error))
      return false;
    got += static_cast<std::size_t>(n);
  }
  if (got < frames || sf_error(file) != SF_ERR_NO_ERROR) {
    const std::string why = sf_error(file) != SF_ERR_NO_ERROR ? trimmed(sf_strerror(file)) : "";
    error = "it is damaged: it ends after " + std::to_string(got) + " of its " +
            std::to_string(info.frames) + " frames" + (why.empty() ? "" : " (" + why + ")");
    return false;
  }
  return true;
}

// libsoxr fed a chunk at a time: the same filter as one call over the whole sound, without the
// whole sound at the file's rate in memory.
class StreamResampler {
 public:
  StreamResampler(int fromRate, int toRate, std::size_t framesIn, std::string& error)
      : ratio_(static_cast<double>(toRate) / fromRate), same_(fromRate == toRate) {
    // The converted length and the few frames the filter's flush may add.
    out_.reserve(static_cast<std::size_t>(std::ceil(framesIn * ratio_)) + 256);
    if (same_) return;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t fault = nullptr;
    soxr_ = soxr_create(fromRate, toRate, 1, &fault, &io, &quality, nullptr);
    if (fault || !soxr_) error = std::string("the resampler failed: ") + (fault ? fault : "");
  }
  ~StreamResampler() {
    if (soxr_) soxr_delete(soxr_);
  }
  StreamResampler(const StreamResampler&) = delete;
  StreamResampler& operator=(const StreamResampler&) = delete;

  // `in` null: the end, whatever the filter still holds.
  bool feed(const float* in, std::size_t n, std::string& error) {
    if (same_) {
      if (in) out_.insert(out_.end(), in, in + n);
      return true;
    }
    std::size_t taken = 0;
    for (;;) {
      // Through a buffer of one chunk's output, so that the sound kept never grows past what
      // was reserved for it.
      const std::size_t room = static_cast<std::size_t>(std::ceil((n - taken) * ratio_)) + 64;
      if (scratch_.size() < room) scratch_.resize(room);
      std::size_t used = 0, made = 0;
      const soxr_error_t fault = soxr_process(soxr_, in ? in + taken : nullptr, in ? n - taken : 0,
                                              &used, scratch_.data(), room, &made);
      if (fault) {
        error = std::string("the resampler failed: ") + fault;
        return false;
      }
      out_.insert(out_.end(), scratch_.begin(),
                  scratch_.begin() + static_cast<std::ptrdiff_t>(made));
      taken += used;
      // Input left, or an output buffer filled to the brim: there is more to take.
      if ((in && taken < n) || made == room) continue;
      return true;
    }
  }
  std::vector<float> take() { return std::move(out_); }

 private:
  double ratio_;
  bool same_;
  soxr_t soxr_ = nullptr;
  std::vector<float> out_, scratch_;
};

// `side` times `gain` with the padding SampleData keeps around a sound, `frames` long (the
// converter may give the two sides of a stereo sound a frame more or less than each other).
std::vector<float> paddedOf(const std::vector<float>& side, std::size_t frames, float gain) {
  std::vector<float> out(frames + 4, 0.0f);
  const std::size_t n = std::min(frames, side.size());
  for (std::size_t i = 0; i < n; ++i) out[i + 1] = side[i] * gain;
  return out;
}

// The frozen buffer from the samples at the mixer's rate (`right` empty for a mono sound; else
// `atMixer` is the left side) and the mono samples at the built-in rate.
std::shared_ptr<const SampleData> sampleDataOf(const std::vector<float>& atMixer,
                                               const std::vector<float>& right,
                                               const std::vector<float>& atRender, float gain,
                                               float pan) {
  auto out = std::make_shared<SampleData>();
  out->frames = right.empty() ? atMixer.size() : std::max(atMixer.size(), right.size());
  out->padded = paddedOf(atMixer, out->frames, gain);
  if (!right.empty()) out->paddedRight = paddedOf(right, out->frames, gain);
  // 8-bit unsigned as Render Pattern mixes it; 0 reads as silence there, so the scale ends at 1.
  out->bytes.resize(atRender.size());
  for (std::size_t i = 0; i < atRender.size(); ++i) {
    const float v = std::clamp(atRender[i] * gain, -1.0f, 1.0f);
    out->bytes[i] = static_cast<std::uint8_t>(std::clamp(std::lround(v * 128.0f) + 128L, 1L, 255L));
  }
  out->placing = placingOf(pan);
  return out;
}
}  // namespace

bool decodeSound(std::span<const std::uint8_t> bytes, DecodedSound& out, std::string& error,
                 const DecodeLimits& limits) {
  std::vector<float> mono, left, right;
  int rate = 0, channels = 0;
  const bool ok = decodeInChunks(
      bytes, error, limits,
      [&](int r, int c, std::size_t frames, std::string&) {
        rate = r;
        channels = c;
        mono.reserve(frames);
        if (c == 2) {
          left.reserve(frames);
          right.reserve(frames);
        }
        return true;
      },
      [&](const float* chunk, const float* l, const float* r, std::size_t n, std::string&) {
        mono.insert(mono.end(), chunk, chunk + n);
        if (l) {
          left.insert(left.end(), l, l + n);
          right.insert(right.end(), r, r + n);
        }
        return true;
      });
  if (!ok) return false;
  out.rate = rate;
  out.channels = channels;
  out.mono = std::move(mono);
  out.left = std::move(left);
  out.right = std::move(right);
  return true;
}

std::shared_ptr<const SampleData> decodeKitSound(std::span<const std::uint8_t> bytes, int mixerRate,
                                                 float gain, float pan, std::string& error,
                                                 const DecodeLimits& limits) {
  // A mono sound: `toMixer` takes the mono samples. A stereo one: `toMixer` the left side and
  // `rightToMixer` the right. `toRender` always takes the mono mix.
  std::unique_ptr<StreamResampler> toMixer, rightToMixer, toRender;
  int fileRate = 0;
  const bool ok = decodeInChunks(
      bytes, error, limits,
      [&](int rate, int channels, std::size_t frames, std::string& why) {
        fileRate = rate;
        toMixer = std::make_unique<StreamResampler>(rate, mixerRate, frames, why);
        if (why.empty() && channels == 2)
          rightToMixer = std::make_unique<StreamResampler>(rate, mixerRate, frames, why);
        if (why.empty())
          toRender = std::make_unique<StreamResampler>(rate, kBuiltInRate, frames, why);
        return why.empty();
      },
      [&](const float* chunk, const float* left, const float* right, std::size_t n,
          std::string& why) {
        if (rightToMixer && !rightToMixer->feed(right, n, why)) return false;
        return toMixer->feed(left ? left : chunk, n, why) && toRender->feed(chunk, n, why);
      });
  if (!ok || !toMixer->feed(nullptr, 0, error) || !toRender->feed(nullptr, 0, error) ||
      (rightToMixer && !rightToMixer->feed(nullptr, 0, error)))
    return nullptr;
  auto made =
      sampleDataOf(toMixer->take(), rightToMixer ? rightToMixer->take() : std::vector<float>{},
                   toRender->take(), gain, pan);
  std::const_pointer_cast<SampleData>(made)->fileRate = fileRate;
  return made;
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
  const bool stereo = !sound.right.empty();
  std::vector<float> atMixer =
      resampleHighQuality(stereo ? sound.left : sound.mono, sound.rate, mixerRate, error);
  if (!error.empty()) return nullptr;
  std::vector<float> right;
  if (stereo) right = resampleHighQuality(sound.right, sound.rate, mixerRate, error);
  if (!error.empty()) return nullptr;
  std::vector<float> atRender = resampleHighQuality(sound.mono, sound.rate, kBuiltInRate, error);
  if (!error.empty()) return nullptr;
  return sampleDataOf(atMixer, right, atRender, gain, pan);
}

}  // namespace ry
