// Pads, the pad map and the pad labels. A map entry outside the kit (only a foreign pattern file
// can bring one) plays nothing and labels its pad "?".
#include "sound/DrumPads.h"

#include "app/Edit.h"
#include "sound/Voice.h"

namespace ry {

namespace {
bool inKit(int k) {
  return k >= 0 && k < kKitSize;
}
}  // namespace

void DrumPads::MouseDown(int p, int button) {
  e_.CurrentPad = static_cast<std::int16_t>(p);
  if (button == kRightButton) e_.platform.popupMenu(e_.DrumInstr);
}

void DrumPads::Click(int p) {
  const int k = e_.PadMap[p];
  if (inKit(k) && e_.PadVoices[k]) e_.PadVoices[k]->play();
  e_.CurrentPad = static_cast<std::int16_t>(p);
}

void DrumPads::MenuItemClick(int k) {
  SetMapEntry(e_.CurrentPad, k);
}

void DrumPads::SetMapEntry(int p, int k) {
  e_.PadMap[p] = static_cast<std::int16_t>(k);
  if (p < kPads) e_.LaPad[p].setCaption(inKit(k) ? e_.ShortNames[k] : "?");
}

void DrumPads::RelabelAll() {
  for (int p = 0; p < kPads; ++p) {
    const int k = e_.PadMap[p];
    e_.LaPad[p].setCaption(inKit(k) ? e_.ShortNames[k] : "?");
  }
}

}  // namespace ry
