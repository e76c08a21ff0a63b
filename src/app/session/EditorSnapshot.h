// The whole editor as the user sees it, as one value: the channels with their row controls, the
// tempo, the slots with their buttons, the current slot, the pattern name, the song list, the
// play mode, the pad map and the file name label. Undo and redo put such a value back (all but
// the file name); the recovery copy keeps one on disk.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sequencer/Channel.h"
#include "sequencer/Groove.h"
#include "sequencer/PatternSlot.h"

namespace ry {

class Edit;

inline constexpr int kPadMapSize = 21;

// One channel row: its record, its switch, chooser and sliders, and what its voice was last
// told (the voice hears the sliders only while the channel is active, so the two can differ).
struct RowSnapshot {
  Channel record;
  std::int32_t switchValue = 0;
  bool switchEnabled = false;
  std::int32_t soundChoice = -1;
  std::int32_t volume = 0, pan = 0, pitch = 7500;
  std::int32_t voiceVolume = 0, voicePan = 0, voiceFrequency = 0;

  bool operator==(const RowSnapshot&) const = default;
};

// The sixteen slots with the colour and enabled state of their buttons, which decide between
// store and recall.
struct SlotBankSnapshot {
  std::array<PatternSlot, kSlots> records{};
  std::array<std::uint32_t, kSlots> buttonColour{};
  std::array<bool, kSlots> buttonEnabled{};

  bool operator==(const SlotBankSnapshot&) const = default;
};

// The song list, shared between snapshots while unchanged: a long list copied into every undo step
// would make each edit cost as much as the whole list. Never null.
using SongEntries = std::shared_ptr<const std::vector<std::string>>;

struct EditorSnapshot {
  std::string wavesPath;
  std::int32_t tempo = 250;
  std::array<RowSnapshot, kChannels> rows{};
  bool playEnabled = false, storeEnabled = false;
  // Shared between snapshots while unchanged: most steps leave the slots alone, and they are
  // most of a snapshot's size.
  std::shared_ptr<const SlotBankSnapshot> bank = std::make_shared<SlotBankSnapshot>();
  std::int32_t currentSlot = 0;
  std::string currentSlotCaption, currentSlotLabel;
  std::string patternName;
  bool patternNameEnabled = false;
  SongEntries songEntries = std::make_shared<const std::vector<std::string>>();
  std::int32_t songIndex = -1;
  std::int32_t playMode = 0;  // 0 pattern, 1 song
  std::array<std::int16_t, kPadMapSize> padMap{};
  std::string fileLabel, lastFileName;
  // The grooves: the editor's, and the slots' (shared while unchanged, as the bank is).
  Groove groove;
  std::shared_ptr<const std::array<Groove, kSlots>> slotGrooves =
      std::make_shared<std::array<Groove, kSlots>>();

  // Compares contents, the slot bank included.
  bool operator==(const EditorSnapshot& other) const;
  // The same, leaving out the file name label and the last file name.
  bool sameEdits(const EditorSnapshot& other) const;
};

// Whether putting a snapshot back also puts back the file name label and the last file name.
// They name the file last opened or saved, which no undo or redo changes: only the recovery
// copy, which brings back a whole session, restores them.
enum class FileNameOnRestore { kRestore, kLeave };

// The editor as it stands. `previous`, when given, lends its slot bank and its song list when they
// have not changed since, so that a history of snapshots shares them.
EditorSnapshot takeSnapshot(const Edit& edit, const EditorSnapshot* previous = nullptr);

// Puts the editor into the state `target` describes, through the window's controls, without
// raising their events: a recall must not run, nor a store, and nothing lets pending events run
// in the middle. Only what differs is set; rows whose sound changes get a new voice. The clock
// is not touched.
void applySnapshot(Edit& edit, const EditorSnapshot& target,
                   FileNameOnRestore fileName = FileNameOnRestore::kRestore);

}  // namespace ry
