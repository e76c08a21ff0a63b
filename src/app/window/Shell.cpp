// Startup and Initialize, each in its fixed order: later steps rely on the cascades of earlier
// ones (the choosers' clicks need wavesPath, the pad labels need shortNames).
#include "app/window/Shell.h"

#include <cmath>

#include "app/window/Edit.h"
#include "kit/Kit.h"
#include "sound/AudioOutput.h"

namespace ry {

namespace {
// A number with the place of its sign: one space before a positive number.
std::string signed_(int n) {
  // Example: 3 gives " 3" and -3 gives "-3", so "A" + signed_(1) reads "A 1".
  return (n < 0 ? "" : " ") + std::to_string(n);
}
}  // namespace

void Shell::startUp() {
  e_.channels = {};
  e_.patternSlots = {};
  {
    // The AudioOutput lives only in this block, long enough to list the output devices.
    AudioOutput root(e_.audio);
    e_.deviceNames = root.outputDevices();
  }
  e_.wavesPath = e_.platform.programFolder() + "/waves/";
  // Item 0 already exists; each further item starts with its caption, gets wired and joins the pad
  // sound menu, and the next loop names every item after its kit sound.
  for (int k = 1; k < kKitSize; ++k) {
    e_.padSoundItems.push_back(
        std::make_unique<MenuItem>("padSoundItems", e_.padSoundItems[0]->caption(), k));
    e_.wirePadSoundItem(*e_.padSoundItems.back());
    e_.padSoundMenu.add(e_.padSoundItems.back().get());
  }
  for (int k = 0; k < kKitSize; ++k) e_.padSoundItems[k]->setCaption(kit::longName(k));
  for (int p = 0; p < kPads; ++p) e_.padButton[p].setCaption("Pad " + std::to_string(p + 1));
  for (int k = 0; k < kKitSize; ++k) e_.shortNames[k] = kit::shortName(k);
  e_.sounds.buildPadVoicesAndLabels();
  for (const auto& name : e_.deviceNames) e_.deviceChooser.addItem(name);
  if (e_.deviceChooser.listCount() > 0) e_.deviceChooser.setListIndex(0);
  // stepWidth is 10 tx rounded to a whole number; a tx of 1.5, for example, gives 15.
  e_.stepWidth = static_cast<std::int32_t>(std::nearbyint(10 * e_.tx));
  // Value 250 is a step of 500 - 250 = 250 ms, which is 120 BPM; changeTempo runs only after the
  // value is set.
  e_.tempoSlider.setValue(250);
  e_.clock.changeTempo();
  for (int i = 0; i < kChannels; ++i) {
    // Slot buttons 8 and up are row B; the same loop lays out each channel's row before the grid
    // height is set.
    e_.slotButton[i + 8].setCaption("B" + signed_(i + 1));
    e_.layoutRow(i);
  }
  e_.layoutGridHeight();
  for (int i = 0; i < kChannels; ++i) {
    for (int k = 0; k < kKitSize; ++k) e_.soundChooser[i].addItem(kit::longName(k));
    e_.slotButton[i].setCaption("A" + signed_(i + 1));
  }
  // The default sounds are chosen only after every chooser holds the kit's names.
  selectDefaultSounds();
  e_.history.start();
  e_.recovery.begin();
  e_.outputNotice.begin();
  e_.beat.edited();
  e_.showCommandStates();
  e_.midi.start();
}

void Shell::selectDefaultSounds() {
  for (int i = 0; i < kChannels; ++i) e_.soundChooser[i].setListIndex(kDefaultSounds[i]);
}

void Shell::initialize() {
  e_.channels = {};
  e_.patternSlots = {};
  e_.editorGroove = {};
  e_.slotGrooves = {};
  for (int i = 0; i < kChannels; ++i) {
    e_.drawEmptyRow(i);
    e_.soundChooser[i].clear();
  }
  e_.songList.clear();
  e_.wavesPath = e_.platform.programFolder();
  for (int i = 0; i < kChannels; ++i) {
    for (int k = 0; k < kKitSize; ++k) e_.soundChooser[i].addItem(e_.kits.chooserName(k));
  }
  selectDefaultSounds();
  // Each pad p gets kit sound p again, and each slot button is disabled and turned white.
  for (int p = 0; p < kPads; ++p) {
    e_.slotButton[p].setEnabled(false);
    e_.slotButton[p].setBackColor(kWhite);
    e_.pads.setPadSound(p, p);
  }
}

void Shell::exitProgram() {
  e_.stepTimer.setEnabled(false);
  // The recovery state is written before quit, which ends the program at once.
  e_.recovery.writeNow();
  e_.platform.quit();
}

}  // namespace ry
