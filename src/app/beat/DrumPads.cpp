// Pads, the pad map and the pad labels. A map entry outside the kit (only a foreign pattern file
// can bring one) plays nothing and labels its pad "?".
#include "app/beat/DrumPads.h"

#include "app/window/Edit.h"
#include "sound/Voice.h"

namespace ry {

namespace {
bool inKit(int k) {
  return k >= 0 && k < kKitSize;
}
}  // namespace

void DrumPads::mouseDown(int p, int button) {
  e_.currentPad = static_cast<std::int16_t>(p);
  if (button == kRightButton) e_.platform.popupMenu(e_.padSoundMenu);
}

void DrumPads::openSoundMenu(int p) {
  if (p >= 0 && p < kPads) mouseDown(p, kRightButton);
}

void DrumPads::click(int p) {
  const int k = e_.padMap[p];
  if (inKit(k) && e_.padVoices[k]) e_.padVoices[k]->play();
  e_.currentPad = static_cast<std::int16_t>(p);
}

void DrumPads::padSoundItemClick(int k) {
  setPadSound(e_.currentPad, k);
}

void DrumPads::setPadSound(int p, int k) {
  e_.padMap[p] = static_cast<std::int16_t>(k);
  if (p < kPads) e_.padLabel[p].setCaption(inKit(k) ? e_.shortNames[k] : "?");
}

void DrumPads::relabelPads() {
  for (int p = 0; p < kPads; ++p) {
    const int k = e_.padMap[p];
    e_.padLabel[p].setCaption(inKit(k) ? e_.shortNames[k] : "?");
  }
}

}  // namespace ry
