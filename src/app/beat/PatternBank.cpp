// Store and recall of pattern slots. The recall's order matters: each control it sets raises
// its own event (tempo, check boxes, sliders, then the choosers that rebuild the voices).
#include "app/beat/PatternBank.h"

#include <cstdio>

#include "app/window/Edit.h"
#include "files/SongFile.h"

namespace ry {

namespace {
constexpr int kDeleteKey = 46;
}

std::string PatternBank::songEntryText(int s, const std::string& caption) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03d", s);
  return std::string(digits) + "\tPattern: \t" + caption;
}

int PatternBank::slotOfSongEntry(const std::string& entry) {
  return songEntrySlot(entry);
}

void PatternBank::slotPress(int s) {
  e_.currentSlotCaption = e_.slotButton[s].caption();
  e_.currentSlot = static_cast<std::int16_t>(s);
  e_.currentSlotLabel.setCaption(e_.currentSlotCaption);
  if (e_.patternSlots[s].stored == kTrue && e_.slotButton[s].backColor() == kYellow) {
    recall(s);
  } else {
    store(s);
  }
}

void PatternBank::recall(int s) {
  // The cascades below can run clock ticks (the slider handlers let pending events run), and a
  // tick in song mode may recall another slot in between; the slot is read as it stands then.
  const PatternSlot& slot = e_.patternSlots[s];
  e_.editorGroove = e_.slotGrooves[s];
  e_.grooves.changed();  // the Groove window shows the slot that plays now
  e_.tempoSlider.setValue(slot.tempoSlider);
  e_.clock.changeTempo();
  e_.patternNameBox.setText(slot.name);
  for (int c = 0; c < kChannels; ++c) {
    e_.channelSwitch[c].setValue(slot.checked[c]);
    e_.pitchSlider[c].setValue(slot.pitch[c]);
    e_.volumeSlider[c].setValue(slot.volume[c]);
    e_.panSlider[c].setValue(slot.pan[c]);
    e_.drawEmptyRow(c);
  }
  for (int c = 0; c < kChannels; ++c) {
    for (int j = 0; j < kSteps; ++j) {
      Channel& ch = e_.channels[c];
      ch.stepOn[j] = slot.stepOn[j * kChannels + c];
      ch.stepX[j] = slot.stepX[j * kChannels + c];
      if (ch.stepOn[j] == 1) e_.grooves.drawSetStep(c, j);
    }
  }
  for (int c = 0; c < kChannels; ++c) e_.soundChooser[c].setListIndex(slot.soundIndex[c]);
  e_.fileNameLabel.setCaption(slot.sourceFile);
}

void PatternBank::store(int s) {
  PatternSlot& slot = e_.patternSlots[s];
  slot.stored = kTrue;
  e_.slotButton[s].setBackColor(kYellow);
  e_.slotButton[s].setEnabled(true);
  for (auto& b : e_.slotButton) {
    if (b.backColor() == kWhite) b.setEnabled(false);
  }
  e_.patternNameBox.setEnabled(true);
  slot.tempoSlider = e_.tempoSlider.value();
  e_.slotGrooves[s] = e_.editorGroove;
  for (int c = 0; c < kChannels; ++c) {
    if (slot.sourceFile.empty()) {
      slot.soundIndex[c] = static_cast<std::int16_t>(e_.soundChooser[c].listIndex());
    }
    slot.pitch[c] = e_.pitchSlider[c].value();
    slot.volume[c] = e_.volumeSlider[c].value();
    slot.pan[c] = e_.panSlider[c].value();
    slot.checked[c] = static_cast<std::int16_t>(e_.channelSwitch[c].value());
  }
  for (int c = 0; c < kChannels; ++c) {
    for (int j = 0; j < kSteps; ++j) {
      slot.stepOn[j * kChannels + c] = e_.channels[c].stepOn[j];
      slot.stepX[j * kChannels + c] = e_.channels[c].stepX[j];
    }
  }
}

void PatternBank::armStore() {
  for (auto& b : e_.slotButton) b.setEnabled(true);
}

void PatternBank::clearPattern() {
  const int s = e_.currentSlot;
  e_.slotButton[s].setBackColor(kWhite);
  e_.slotButton[s].setEnabled(false);
  e_.patternSlots[s].stored = kFalse;
}

void PatternBank::addToSongList() {
  for (const auto& slot : e_.patternSlots) {
    if (slot.stored == kTrue) {
      e_.songList.addItem(songEntryText(e_.currentSlot, e_.currentSlotCaption));
      return;
    }
  }
}

void PatternBank::clearSongList() {
  e_.songList.clear();
}

void PatternBank::songListClick() {
  // Entries come from "Add ---->" or from song files; one whose first three characters name no
  // slot does nothing.
  const int n = slotOfSongEntry(e_.songList.selectedText());
  if (n >= 0) e_.slotButton[n].click();
}

void PatternBank::songListKeyDown(int keyCode) {
  // With entries but none selected there is nothing to remove.
  if (keyCode == kDeleteKey && e_.songList.listCount() >= 1 && e_.songList.listIndex() >= 0) {
    e_.songList.removeItem(e_.songList.listIndex());
  }
}

void PatternBank::playModeClick(int i) {
  if (i == 1 && e_.songList.listCount() >= 1) e_.songList.setListIndex(0);
}

void PatternBank::patternNameChanged() {
  e_.patternSlots[e_.currentSlot].name = e_.patternNameBox.text();
}

}  // namespace ry
