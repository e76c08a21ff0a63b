// Store and recall of pattern slots. The recall's order matters: each control it sets raises
// its own event (tempo, check boxes, sliders, then the choosers that rebuild the voices).
#include "sequencer/PatternBank.h"

#include <cstdio>

#include "app/Edit.h"

namespace ry {

namespace {
constexpr int kDeleteKey = 46;
}

std::string PatternBank::EntryText(int s, const std::string& caption) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03d", s);
  return std::string(digits) + "\tPattern: \t" + caption;
}

int PatternBank::SlotOfEntry(const std::string& entry) {
  if (entry.size() < 3) return -1;
  int n = 0;
  for (int i = 0; i < 3; ++i) {
    const char ch = entry[i];
    if (ch < '0' || ch > '9') return -1;
    n = n * 10 + (ch - '0');
  }
  return n < kSlots ? n : -1;
}

void PatternBank::SlotPress(int s) {
  e_.CurrentSlotCaption = e_.PatBut[s].caption();
  e_.CurrentSlot = static_cast<std::int16_t>(s);
  e_.LabPat.setCaption(e_.CurrentSlotCaption);
  if (e_.PatternSlots[s].Stored == kTrue && e_.PatBut[s].backColor() == kYellow) {
    Recall(s);
  } else {
    Store(s);
  }
}

void PatternBank::Recall(int s) {
  // The cascades below can run clock ticks (the slider handlers let pending events run), and a
  // tick in song mode may recall another slot in between; the slot is read as it stands then.
  const PatternSlot& slot = e_.PatternSlots[s];
  e_.HScroll2.setValue(slot.TempoSlider);
  e_.clock.ChangeFrequency();
  e_.PattText.setText(slot.Name);
  for (int c = 0; c < kChannels; ++c) {
    e_.Check1[c].setValue(slot.Checked[c]);
    e_.SldFrequency[c].setValue(slot.Pitch[c]);
    e_.SldVolume[c].setValue(slot.Volume[c]);
    e_.SldPan[c].setValue(slot.Pan[c]);
    e_.DrawEmptyGrid(c);
  }
  for (int c = 0; c < kChannels; ++c) {
    for (int j = 0; j < kSteps; ++j) {
      Channel& ch = e_.Channels[c];
      ch.StepOn[j] = slot.StepOn[j * kChannels + c];
      ch.StepX[j] = slot.StepX[j * kChannels + c];
      if (ch.StepOn[j] == 1) e_.DrawStepDot(c, ch.StepX[j], kRed);
    }
  }
  for (int c = 0; c < kChannels; ++c) e_.Combo1[c].setListIndex(slot.SoundIndex[c]);
  e_.Label5.setCaption(slot.SourceFile);
}

void PatternBank::Store(int s) {
  PatternSlot& slot = e_.PatternSlots[s];
  slot.Stored = kTrue;
  e_.PatBut[s].setBackColor(kYellow);
  e_.PatBut[s].setEnabled(true);
  for (auto& b : e_.PatBut) {
    if (b.backColor() == kWhite) b.setEnabled(false);
  }
  e_.PattText.setEnabled(true);
  slot.TempoSlider = e_.HScroll2.value();
  for (int c = 0; c < kChannels; ++c) {
    if (slot.SourceFile.empty()) {
      slot.SoundIndex[c] = static_cast<std::int16_t>(e_.Combo1[c].listIndex());
    }
    slot.Pitch[c] = e_.SldFrequency[c].value();
    slot.Volume[c] = e_.SldVolume[c].value();
    slot.Pan[c] = e_.SldPan[c].value();
    slot.Checked[c] = static_cast<std::int16_t>(e_.Check1[c].value());
  }
  for (int c = 0; c < kChannels; ++c) {
    for (int j = 0; j < kSteps; ++j) {
      slot.StepOn[j * kChannels + c] = e_.Channels[c].StepOn[j];
      slot.StepX[j * kChannels + c] = e_.Channels[c].StepX[j];
    }
  }
}

void PatternBank::StoreArm() {
  for (auto& b : e_.PatBut) b.setEnabled(true);
}

void PatternBank::ClearPattern() {
  const int s = e_.CurrentSlot;
  e_.PatBut[s].setBackColor(kWhite);
  e_.PatBut[s].setEnabled(false);
  e_.PatternSlots[s].Stored = kFalse;
}

void PatternBank::Add() {
  for (const auto& slot : e_.PatternSlots) {
    if (slot.Stored == kTrue) {
      e_.List1.addItem(EntryText(e_.CurrentSlot, e_.CurrentSlotCaption));
      return;
    }
  }
}

void PatternBank::ClearList() {
  e_.List1.clear();
}

void PatternBank::ListClick() {
  // Entries come from "Add ---->" or from song files; one whose first three characters name no
  // slot does nothing.
  const int n = SlotOfEntry(e_.List1.selectedText());
  if (n >= 0) e_.PatBut[n].click();
}

void PatternBank::ListKeyDown(int keyCode) {
  // With entries but none selected there is nothing to remove.
  if (keyCode == kDeleteKey && e_.List1.listCount() >= 1 && e_.List1.listIndex() >= 0) {
    e_.List1.removeItem(e_.List1.listIndex());
  }
}

void PatternBank::ModeClick(int i) {
  if (i == 1 && e_.List1.listCount() >= 1) e_.List1.setListIndex(0);
}

void PatternBank::NameChanged() {
  e_.PatternSlots[e_.CurrentSlot].Name = e_.PattText.text();
}

}  // namespace ry
