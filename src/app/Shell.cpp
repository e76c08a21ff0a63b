// Startup and Initialize, each in its fixed order: later steps rely on the cascades of earlier
// ones (the choosers' clicks need WavesPath, the pad labels need ShortNames).
#include "app/Shell.h"

#include <cmath>

#include "app/Edit.h"
#include "kit/Kit.h"
#include "sound/AudioOutput.h"

namespace ry {

namespace {
// A number with the place of its sign: one space before a positive number.
std::string signed_(int n) {
  // Puts one space in front of a non-negative number so labels line up with negative ones: 3 gives
  // " 3" and -2 gives "-2", so "B" + signed_(1) is "B 1".
  return (n < 0 ? "" : " ") + std::to_string(n);
}
}  // namespace

void Shell::Load() {
  e_.Channels = {};
  e_.PatternSlots = {};
  {
    // The output object lives only in this block, so it exists just while the device names are
    // listed.
    AudioOutput root(e_.audio);
    e_.DeviceNames = root.outputDevices();
  }
  e_.WavesPath = e_.platform.programFolder() + "/waves/";
  for (int k = 1; k < kKitSize; ++k) {
    // Items 1 onward copy item 0's caption, are wired like item 0 and added to the menu; the next
    // loop sets their real captions.
    e_.Drumx.push_back(std::make_unique<MenuItem>("Drumx", e_.Drumx[0]->caption(), k));
    e_.WireDrumx(*e_.Drumx.back());
    e_.DrumInstr.add(e_.Drumx.back().get());
  }
  for (int k = 0; k < kKitSize; ++k) e_.Drumx[k]->setCaption(kit::longName(k));
  for (int p = 0; p < kPads; ++p) e_.DrumPad[p].setCaption("Pad " + std::to_string(p + 1));
  for (int k = 0; k < kKitSize; ++k) e_.ShortNames[k] = kit::shortName(k);
  e_.sounds.DrumFill();
  for (const auto& name : e_.DeviceNames) e_.cmbDevices.addItem(name);
  if (e_.cmbDevices.listCount() > 0) e_.cmbDevices.setListIndex(0);
  // Rounded to the nearest whole number: tx 1.25 gives 12.5, which nearbyint under the default
  // rounding turns into 12.
  e_.StepWidth = static_cast<std::int32_t>(std::nearbyint(10 * e_.tx));
  e_.HScroll2.setValue(250);
  e_.clock.ChangeFrequency();
  for (int i = 0; i < kChannels; ++i) {
    e_.PatBut[i + 8].setCaption("B" + signed_(i + 1));
    e_.LayoutRow(i);
  }
  e_.LayoutGridHeight();
  for (int i = 0; i < kChannels; ++i) {
    for (int k = 0; k < kKitSize; ++k) e_.Combo1[i].addItem(kit::longName(k));
    e_.PatBut[i].setCaption("A" + signed_(i + 1));
  }
  SelectDefaultSounds();
}

void Shell::SelectDefaultSounds() {
  // Relies on the choosers already holding the kit list, as Load and Initialize fill them just
  // before.
  for (int i = 0; i < kChannels; ++i) e_.Combo1[i].setListIndex(kDefaultSounds[i]);
}

void Shell::Initialize() {
  e_.Channels = {};
  e_.PatternSlots = {};
  for (int i = 0; i < kChannels; ++i) {
    e_.DrawEmptyGrid(i);
    // Each chooser is emptied here before the refill below, so it holds the kit list once rather
    // than twice.
    e_.Combo1[i].clear();
  }
  e_.List1.clear();
  e_.WavesPath = e_.platform.programFolder();
  for (int i = 0; i < kChannels; ++i) {
    for (int k = 0; k < kKitSize; ++k) e_.Combo1[i].addItem(kit::longName(k));
  }
  SelectDefaultSounds();
  for (int p = 0; p < kPads; ++p) {
    e_.PatBut[p].setEnabled(false);
    e_.PatBut[p].setBackColor(kWhite);
    e_.pads.SetMapEntry(p, p);
  }
}

void Shell::Exit() {
  e_.Hitime1.setEnabled(false);
  e_.platform.quit();
}

}  // namespace ry
