// Taking and putting back the editor's state. Putting back sets every control with its event
// hushed, since the cascades the events start (a chooser rebuilding a voice and applying the
// sliders, a list entry recalling its slot, a check box re-deriving Active) would read half-set
// state or change what is being restored; what those cascades would have done is part of the
// snapshot and is set directly.
#include "app/session/EditorSnapshot.h"

#include <functional>
#include <utility>

#include "app/window/Edit.h"
#include "kit/Kit.h"
#include "sound/AudioOutput.h"
#include "sound/Voice.h"

namespace ry {

namespace {

// Takes a control's handler away for the length of a scope.
template <class Handler>
class Hush {
 public:
  // The handler is moved into saved_ and then set to nullptr explicitly, because a moved-from
  // handler is not guaranteed to be empty; Handler must therefore accept assignment from nullptr.
  explicit Hush(Handler& handler) : handler_(handler), saved_(std::move(handler)) {
    handler_ = nullptr;
  }
  // The destructor puts the handler back, so it returns even when the setter in between throws.
  // Copying is deleted because two copies would each restore the same handler.
  ~Hush() { handler_ = std::move(saved_); }
  Hush(const Hush&) = delete;
  Hush& operator=(const Hush&) = delete;

 private:
  // Refers to the control's own member, so a Hush must not outlive the control it hushes.
  Handler& handler_;
  Handler saved_;
};

// Both onChange and onScroll are hushed, since setting the value may raise either one.
void setQuietly(ScrollBar& bar, int value) {
  Hush change(bar.onChange);
  Hush scroll(bar.onScroll);
  bar.setValue(value);
}

void setQuietly(CheckBox& box, int value) {
  Hush click(box.onClick);
  box.setValue(value);
}

void setQuietly(ListControl& list, int index) {
  Hush click(list.onClick);
  list.setListIndex(index);
}

// When the channel has no voice, the three voice fields keep their default of 0.
RowSnapshot rowOf(const Edit& e, int c) {
  RowSnapshot row;
  row.record = e.channels[c];
  row.switchValue = e.channelSwitch[c].value();
  row.switchEnabled = e.channelSwitch[c].enabled();
  row.soundChoice = e.soundChooser[c].listIndex();
  row.volume = e.volumeSlider[c].value();
  row.pan = e.panSlider[c].value();
  row.pitch = e.pitchSlider[c].value();
  if (const auto& voice = e.channelVoices[c]) {
    row.voiceVolume = voice->volume();
    row.voicePan = voice->pan();
    row.voiceFrequency = voice->frequency();
  }
  return row;
}

// A fresh bank is always built and compared by value. When it matches the previous snapshot's
// bank, that pointer is returned instead, so an unchanged bank is stored once across the whole
// history.
std::shared_ptr<const SlotBankSnapshot> bankOf(const Edit& e, const EditorSnapshot* previous) {
  auto bank = std::make_shared<SlotBankSnapshot>();
  bank->records = e.patternSlots;
  for (int s = 0; s < kSlots; ++s) {
    bank->buttonColour[s] = e.slotButton[s].backColor();
    bank->buttonEnabled[s] = e.slotButton[s].enabled();
  }
  if (previous != nullptr && previous->bank && *previous->bank == *bank) return previous->bank;
  return bank;
}

// The order matters: the record comes first, then the chooser, so that any new voice exists before
// the sliders and the voice fields are set. The voice values are written directly because the
// hushed slider events no longer forward them.
void applyRow(Edit& e, int c, const RowSnapshot& row) {
  e.channels[c] = row.record;
  setQuietly(e.channelSwitch[c], row.switchValue);
  e.channelSwitch[c].setEnabled(row.switchEnabled);
  ComboBox& chooser = e.soundChooser[c];
  // The chooser is only touched when its index differs, so a row whose sound is unchanged keeps
  // its current voice instead of having it rebuilt.
  if (chooser.listIndex() != row.soundChoice) {
    setQuietly(chooser, row.soundChoice);
    // A chooser without a selection keeps the voice it had, as its click does.
    const int k = chooser.listIndex();
    if (k >= 0) e.sounds.newChannelVoice(c, k);
  }
  setQuietly(e.volumeSlider[c], row.volume);
  setQuietly(e.panSlider[c], row.pan);
  setQuietly(e.pitchSlider[c], row.pitch);
  // The voice is looked up after newChannelVoice, so a freshly made voice also receives the
  // snapshot's values. Only values that differ are set.
  if (const auto& voice = e.channelVoices[c]) {
    if (voice->volume() != row.voiceVolume) voice->setVolume(row.voiceVolume);
    if (voice->pan() != row.voicePan) voice->setPan(row.voicePan);
    if (voice->frequency() != row.voiceFrequency) voice->setFrequency(row.voiceFrequency);
  }
  e.grooves.redrawRow(c);
}

// Unlike bankOf, this compares the arrays before copying, so an unchanged set of grooves costs no
// copy at all.
std::shared_ptr<const std::array<Groove, kSlots>> slotGroovesOf(const Edit& e,
                                                                const EditorSnapshot* previous) {
  if (previous != nullptr && previous->slotGrooves && *previous->slotGrooves == e.slotGrooves)
    return previous->slotGrooves;
  return std::make_shared<std::array<Groove, kSlots>>(e.slotGrooves);
}

}  // namespace

// Unlike sameEdits, this also compares the file label and the last file name.
bool EditorSnapshot::operator==(const EditorSnapshot& o) const {
  return sameEdits(o) && fileLabel == o.fileLabel && lastFileName == o.lastFileName;
}

bool EditorSnapshot::sameEdits(const EditorSnapshot& o) const {
  // Equal pointers, both null included, count as the same. When exactly one side is null the
  // result is unequal; otherwise the contents are compared.
  const bool sameBank = bank == o.bank || (bank && o.bank && *bank == *o.bank);
  const bool sameSongEntries = songEntries == o.songEntries ||
                               (songEntries && o.songEntries && *songEntries == *o.songEntries);
  const bool sameGrooves = slotGrooves == o.slotGrooves ||
                           (slotGrooves && o.slotGrooves && *slotGrooves == *o.slotGrooves);
  return sameBank && sameGrooves && groove == o.groove && wavesPath == o.wavesPath &&
         tempo == o.tempo && rows == o.rows && playEnabled == o.playEnabled &&
         storeEnabled == o.storeEnabled && currentSlot == o.currentSlot &&
         currentSlotCaption == o.currentSlotCaption && currentSlotLabel == o.currentSlotLabel &&
         patternName == o.patternName && patternNameEnabled == o.patternNameEnabled &&
         sameSongEntries && songIndex == o.songIndex && playMode == o.playMode &&
         padMap == o.padMap;
}

// previous only lends shared parts, so the result compares equal whether or not it is given.
EditorSnapshot takeSnapshot(const Edit& e, const EditorSnapshot* previous) {
  EditorSnapshot s;
  s.wavesPath = e.wavesPath;
  s.tempo = e.tempoSlider.value();
  for (int c = 0; c < kChannels; ++c) s.rows[c] = rowOf(e, c);
  s.playEnabled = e.playButton.enabled();
  s.storeEnabled = e.storeButton.enabled();
  s.bank = bankOf(e, previous);
  s.currentSlot = e.currentSlot;
  s.currentSlotCaption = e.currentSlotCaption;
  s.currentSlotLabel = e.currentSlotLabel.caption();
  s.patternName = e.patternNameBox.text();
  s.patternNameEnabled = e.patternNameBox.enabled();
  const std::vector<std::string>& entries = e.songList.items();
  if (previous != nullptr && previous->songEntries && *previous->songEntries == entries) {
    s.songEntries = previous->songEntries;
  } else {
    s.songEntries = std::make_shared<const std::vector<std::string>>(entries);
  }
  s.songIndex = e.songList.listIndex();
  // Only option 1 is read: the mode is 1 when that option is set and 0 otherwise.
  s.playMode = e.playModeOption[1].value() ? 1 : 0;
  s.padMap = e.padMap;
  s.fileLabel = e.fileNameLabel.caption();
  s.lastFileName = e.lastFileName;
  s.groove = e.editorGroove;
  s.slotGrooves = slotGroovesOf(e, previous);
  return s;
}

void applySnapshot(Edit& e, const EditorSnapshot& t, FileNameOnRestore fileName) {
  e.wavesPath = t.wavesPath;
  // The groove first: the rows' dots show its accents.
  std::array<bool, kChannels> accentsChanged{};
  for (int c = 0; c < kChannels; ++c)
    accentsChanged[c] = e.editorGroove.channels[c].accent != t.groove.channels[c].accent;
  e.editorGroove = t.groove;
  // A null slotGrooves leaves the editor's slot grooves as they are, and a null bank does the same
  // below.
  if (t.slotGrooves) e.slotGrooves = *t.slotGrooves;
  // The slider's events are hushed, so the clock is told of the new tempo here, and only when the
  // tempo differs.
  if (e.tempoSlider.value() != t.tempo) {
    setQuietly(e.tempoSlider, t.tempo);
    e.clock.changeTempo();
  }
  for (int c = 0; c < kChannels; ++c) {
    // Each row is compared with a fresh rowOf of the editor. A matching row is skipped completely,
    // so it gets no new voice and no redraw unless its accent changed.
    if (!(rowOf(e, c) == t.rows[c])) {
      applyRow(e, c, t.rows[c]);
    } else if (accentsChanged[c]) {
      e.grooves.redrawRow(c);
    }
  }
  e.playButton.setEnabled(t.playEnabled);
  e.storeButton.setEnabled(t.storeEnabled);

  if (t.bank) {
    e.patternSlots = t.bank->records;
    for (int s = 0; s < kSlots; ++s) {
      e.slotButton[s].setBackColor(t.bank->buttonColour[s]);
      e.slotButton[s].setEnabled(t.bank->buttonEnabled[s]);
    }
  }
  e.currentSlot = static_cast<std::int16_t>(t.currentSlot);
  e.currentSlotCaption = t.currentSlotCaption;
  e.currentSlotLabel.setCaption(t.currentSlotLabel);
  e.patternNameBox.setText(t.patternName);
  e.patternNameBox.setEnabled(t.patternNameEnabled);

  // A null song list is treated as empty. The static vector gives the reference something lasting
  // to bind to.
  static const std::vector<std::string> kNoEntries;
  const std::vector<std::string>& entries = t.songEntries ? *t.songEntries : kNoEntries;
  if (e.songList.items() != entries) {
    e.songList.clear();
    for (const auto& entry : entries) e.songList.addItem(entry);
  }
  // The index is set after the items, so it refers to the rebuilt list.
  if (e.songList.listIndex() != t.songIndex) setQuietly(e.songList, t.songIndex);
  // Any playMode other than 1 selects the pattern option. The option is only set when it is not
  // already on.
  OptionButton& mode = e.playModeOption[t.playMode == 1 ? 1 : 0];
  if (!mode.value()) {
    Hush click(mode.onClick);
    mode.setValue(true);
  }

  // The pads are relabelled only when the map actually differs.
  if (e.padMap != t.padMap) {
    e.padMap = t.padMap;
    e.pads.relabelPads();
  }
  // Undo and redo pass kLeave, which keeps the file label and the last file name as they are.
  if (fileName == FileNameOnRestore::kRestore) {
    e.fileNameLabel.setCaption(t.fileLabel);
    e.lastFileName = t.lastFileName;
  }
}

}  // namespace ry
