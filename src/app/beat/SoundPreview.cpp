// The pad voices are the kit's own voices at full volume, centre pan and the kit's rate: a
// preview sounds as the sound is, whatever the channel's sliders say.
#include "app/beat/SoundPreview.h"

#include "app/window/Edit.h"
#include "sound/Voice.h"

namespace ry {

namespace {
const char* const kApplication = "Rytmora";
const char* const kSection = "Sounds";
const char* const kKey = "Preview";
}  // namespace

void SoundPreview::load() {
  setOn(e_.platform.readSetting(kApplication, kSection, kKey, "1") != "0");
}

void SoundPreview::setOn(bool on) {
  const bool changed = on != on_;
  on_ = on;
  e_.previewSoundsItem.setChecked(on);
  if (changed) e_.platform.writeSetting(kApplication, kSection, kKey, on ? "1" : "0");
}

void SoundPreview::preview(int k) {
  if (!on_ || k < 0 || k >= kKitSize || !e_.padVoices[k]) return;
  e_.padVoices[k]->play();
}

}  // namespace ry
