// Voice requests turned into mixer commands.
#include "sound/Voice.h"

#include <algorithm>

#include "sound/Mixer.h"
#include "sound/SampleData.h"
#include "sound/WavFile.h"

namespace ry {

namespace {
// The playback rates the mixer accepts; outside them a request is held at the nearest.
constexpr int kMinRate = 100;
constexpr int kMaxRate = 200000;
}  // namespace

Voice::Voice(std::shared_ptr<Mixer> mixer, std::size_t bytes, const WaveFormat& format)
    : mixer_(std::move(mixer)), format_(format), samples_(makeSampleData({}, bytes)) {
  // The slot is taken in the body, so gain() and step() already see mixer_, format_ and samples_
  // set by the initialiser list.
  slot_ = mixer_->attach(samples_, gain(), step());
}

// mixer_ stays null and slot_ stays -1, so every request below only records what was asked.
Voice::Voice(std::shared_ptr<const SampleData> samples, const WaveFormat& format)
    : format_(format), samples_(std::move(samples)) {}

Voice::~Voice() {
  // Only a voice built with a mixer has a slot to hand back.
  if (mixer_) mixer_->detach(slot_);
}

void Voice::write(std::span<const std::uint8_t> data) {
  // The old length is passed on, so the new bytes are cut or zero-padded to the voice's size.
  samples_ = makeSampleData(data, samples_->length());
  if (mixer_) mixer_->replaceSamples(slot_, samples_);
}

void Voice::play(std::optional<AudioClock::time_point> idealTime) {
  // Counted even without a mixer, so the channels' voices still record their plays.
  ++playCalls_;
  if (mixer_) mixer_->play(slot_, idealTime);
}

void Voice::stop() {
  if (mixer_) mixer_->stop(slot_);
}

void Voice::setPosition(int position) {
  // A negative position is held at 0, the beginning.
  if (mixer_) mixer_->seek(slot_, static_cast<std::uint32_t>(std::max(position, 0)));
}

void Voice::setVolume(int hundredthsOfDb) {
  // Stored first, so a mixer-less voice keeps the value and gain() uses it later.
  volume_ = hundredthsOfDb;
  if (mixer_) mixer_->setGain(slot_, gain());
}

void Voice::setPan(int pan) {
  pan_ = pan;
  if (mixer_) mixer_->setGain(slot_, gain());
}

void Voice::setFrequency(int hz) {
  frequency_ = hz;
  if (mixer_) mixer_->setStep(slot_, step());
}

void Voice::useSound(std::shared_ptr<const SampleData> samples, int rate, StereoGain placing,
                     int kitSound) {
  samples_ = std::move(samples);
  format_.samplesPerSec = rate;
  placing_ = placing;
  // The sound, rate and placing are kept even without a mixer.
  if (!mixer_) return;
  mixer_->replaceSamples(slot_, samples_);
  mixer_->setVoiceSound(slot_, kitSound);
  // The step is set after the sound, since the new rate changes it, and then the gain picks up the
  // new placing.
  mixer_->setStep(slot_, step());
  mixer_->setGain(slot_, gain());
}

StereoGain Voice::gain() const {
  const StereoGain g = stereoGain(volume_, pan_);
  // The built-in sounds' placing and the default `placing_` are exactly 1: no change.
  return {g.left * samples_->placing.left * placing_.left,
          g.right * samples_->placing.right * placing_.right};
}

int playbackRate(int frequency, int ownRate) {
  // A frequency of 0 or below falls back to the own rate: (0, 22050) gives 22050, while (50,
  // 22050) is raised to 100.
  return std::clamp(frequency > 0 ? frequency : ownRate, kMinRate, kMaxRate);
}

std::uint64_t Voice::step() const {
  // Dereferences mixer_, so it is only meaningful for a voice made with a mixer.
  return mixer_->stepFor(playbackRate(frequency_, format_.samplesPerSec));
}

bool Voice::saveToFile(const std::string& path, std::string* error) const {
  // Uses format_'s current rate, which useSound may have changed.
  const PcmFormat pcm{format_.channels, format_.samplesPerSec, format_.bitsPerSample};
  return writePcmWav(path, pcm, samples_->bytes, error);
}

std::size_t Voice::size() const {
  return samples_->length();
}

std::span<const std::uint8_t> Voice::data() const {
  return samples_->bytes;
}

}  // namespace ry
