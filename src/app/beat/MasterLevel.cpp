// The level is typed in dB (the menu stays short); the meter is polled through the platform's
// delayed call, so it costs nothing while the clock is stopped.
#include "app/beat/MasterLevel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/window/Edit.h"
#include "app/window/ValueTexts.h"
#include "sound/AudioEngine.h"
#include "sound/Mixer.h"

namespace ry {

namespace {
const char* const kTitle = "Rytmora";
const char* const kApplication = "Rytmora";
const char* const kSection = "Output";

// Signed to one decimal, so -6 reads "-6.0 dB" and 3 reads "+3.0 dB"; exactly zero reads "0 dB"
// rather than "+0.0 dB".
std::string dbText(double db) {
  char text[32];
  std::snprintf(text, sizeof text, "%+.1f dB", db);
  return db == 0.0 ? std::string("0 dB") : std::string(text);
}
}  // namespace

void MasterLevel::load() {
  double db = 0.0;
  // A missing or unreadable setting falls back to 0 dB, and any stored value is clamped to
  // MasterOutput's range.
  if (!parseDecimal(e_.platform.readSetting(kApplication, kSection, "Level", "0"), db)) db = 0.0;
  output_.levelDb = std::clamp(db, MasterOutput::kMinDb, MasterOutput::kMaxDb);
  // The limiter is on only when the stored text is exactly "1".
  output_.limiter = e_.platform.readSetting(kApplication, kSection, "Limiter", "0") == "1";
  apply();
}

void MasterLevel::apply() {
  // Without a mixer the level still lands in output_, the menu check and the tooltip.
  if (const auto& mixer = e_.audio.mixer()) mixer->setMaster(output_);
  e_.limiterItem.setChecked(output_.limiter);
  e_.outputMeter.setToolTip("Output peak while playing; master level " + dbText(output_.levelDb) +
                            (output_.limiter ? ", limiter on" : ", no limiter") + " (Edit menu)");
}

void MasterLevel::save() {
  char level[32];
  std::snprintf(level, sizeof level, "%.1f", output_.levelDb);
  e_.platform.writeSetting(kApplication, kSection, "Level", level);
  e_.platform.writeSetting(kApplication, kSection, "Limiter", output_.limiter ? "1" : "0");
}

void MasterLevel::setLevel(double db) {
  output_.levelDb = std::clamp(db, MasterOutput::kMinDb, MasterOutput::kMaxDb);
  apply();
  save();
}

void MasterLevel::setLimiter(bool on) {
  output_.limiter = on;
  apply();
  save();
}

void MasterLevel::askLevel() {
  char current[32];
  std::snprintf(current, sizeof current, "%.1f", output_.levelDb);
  const std::optional<std::string> answer = e_.platform.askText(
      "Master Level",
      "Level of the whole output in dB, -40 to +12, for playback and Export Mix; 0 leaves the "
      "sound as it is.",
      current);
  // Cancel keeps the level; text that is not a number shows a message and also keeps it.
  if (!answer) return;
  double db = 0.0;
  if (!parseDecimal(*answer, db)) {
    e_.platform.messageBox(
        "\"" + *answer + "\" is not a level: type a number of decibels, such as -6.", kTitle);
    return;
  }
  // An out-of-range answer is clamped here, then applied and saved.
  setLevel(db);
}

std::string MasterLevel::meterText(float peak) {
  // Example: peak 0.5 gives 20·log10(0.5) ≈ -6.0, so "Out: -6.0 dB"; below 0.001 (-60 dB) reads
  // silent, which also keeps zero away from log10.
  if (peak > 1.0f) return "Out: CLIP";
  if (peak < 0.001f) return "Out: silent";
  char text[32];
  std::snprintf(text, sizeof text, "Out: %.1f dB", 20.0 * std::log10(static_cast<double>(peak)));
  return text;
}

void MasterLevel::startMeter() {
  e_.outputMeter.setVisible(true);
  // A running meter only shows again, so a second Play adds no second chain of delayed calls.
  if (metering_) return;
  metering_ = true;
  clipShownMs_ = 0;
  heldPeak_ = 0.0f;
  heldMs_ = 0;
  if (const auto& mixer = e_.audio.mixer()) mixer->takePeak();  // what sounded before Play
  e_.outputMeter.setCaption(meterText(0.0f));
  scheduleMeter();
}

void MasterLevel::scheduleMeter() {
  // A weak copy: once this object is destroyed, the lock fails and the delayed call does nothing.
  std::weak_ptr<int> alive = alive_;
  e_.platform.callLater(kMeterMs, [this, alive] {
    if (alive.lock()) updateMeter();
  });
}

void MasterLevel::updateMeter() {
  // Once stopped, no new call is scheduled, so polling ends.
  if (e_.playButton.caption() != "Stop") {
    metering_ = false;
    e_.outputMeter.setVisible(false);
    return;
  }
  const auto& mixer = e_.audio.mixer();
  const float peak = mixer ? mixer->takePeak() : 0.0f;
  if (peak > 1.0f) {
    // A clip stays on screen for 2000 ms, which is 20 polls at 100 ms without another clip.
    clipShownMs_ = kClipHoldMs;
  } else {
    clipShownMs_ = std::max(0, clipShownMs_ - kMeterMs);
  }
  // A lower peak leaves the held one for 1500 ms (15 polls); then the meter drops to the current
  // peak and holds that.
  if (peak >= heldPeak_) {
    heldPeak_ = peak;
    heldMs_ = kPeakHoldMs;
  } else {
    heldMs_ -= kMeterMs;
    if (heldMs_ <= 0) {
      heldPeak_ = peak;
      heldMs_ = kPeakHoldMs;
    }
  }
  const bool clipped = clipShownMs_ > 0;
  // 2.0 is above full scale, so the caption reads "Out: CLIP".
  e_.outputMeter.setCaption(clipped ? meterText(2.0f) : meterText(heldPeak_));
  e_.outputMeter.setBackColor(clipped ? kRed : kPaleGreen);
  e_.outputMeter.setForeColor(clipped ? kWhite : kBlack);
  scheduleMeter();
}

}  // namespace ry
