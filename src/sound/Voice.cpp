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
  slot_ = mixer_->attach(samples_, stereoGain(volume_, pan_), step());
}

Voice::~Voice() {
  mixer_->detach(slot_);
}

void Voice::write(std::span<const std::uint8_t> data) {
  samples_ = makeSampleData(data, samples_->length());
  mixer_->replaceSamples(slot_, samples_);
}

void Voice::play(std::optional<AudioClock::time_point> idealTime) {
  ++playCalls_;
  mixer_->play(slot_, idealTime);
}

void Voice::stop() {
  mixer_->stop(slot_);
}

void Voice::setPosition(int position) {
  mixer_->seek(slot_, static_cast<std::uint32_t>(std::max(position, 0)));
}

void Voice::setVolume(int hundredthsOfDb) {
  volume_ = hundredthsOfDb;
  mixer_->setGain(slot_, stereoGain(volume_, pan_));
}

void Voice::setPan(int pan) {
  pan_ = pan;
  mixer_->setGain(slot_, stereoGain(volume_, pan_));
}

void Voice::setFrequency(int hz) {
  frequency_ = hz;
  mixer_->setStep(slot_, step());
}

std::uint64_t Voice::step() const {
  const int rate = frequency_ > 0 ? std::clamp(frequency_, kMinRate, kMaxRate)
                                  : std::clamp(format_.samplesPerSec, kMinRate, kMaxRate);
  return mixer_->stepFor(rate);
}

bool Voice::saveToFile(const std::string& path, std::string* error) const {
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
