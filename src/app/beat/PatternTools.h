// The Edit menu's "Pattern" tools: fill a row every 2, 4 or 8 steps, shift it left or right,
// reverse it, clear it, copy and paste a row, copy and paste the whole pattern. Each runs as one
// undo step (EventTable.cpp). A row tool works on the row of the keyboard's step cursor, else on
// the row clicked last (GridCursor::toolRow). What the tools do to the steps is decided by the
// pure maps of sequencer/StepTools.h; here they are applied to the window.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "sequencer/Groove.h"
#include "sequencer/StepTools.h"

namespace ry {

class Edit;

// What a pattern holds besides its steps, per row: as a slot stores it.
struct RowSettings {
  std::int16_t soundIndex = 0;
  std::int16_t checked = 0;
  std::int32_t volume = 0;
  std::int32_t pan = 0;
  std::int32_t pitch = 7500;

  bool operator==(const RowSettings&) const = default;
};

// The per-step groove of one row: what a step carries besides its flag and dot place.
struct RowGroove {
  std::array<std::uint8_t, kSteps> accent{};
  std::array<std::uint8_t, kSteps> probability = ChannelGroove{}.probability;

  bool operator==(const RowGroove&) const = default;
};

// A copied row: its steps and their groove.
struct RowCopy {
  RowSteps steps;
  RowGroove groove;

  bool operator==(const RowCopy&) const = default;
};

// A copied pattern: the steps, the row settings and the rows' groove (per step, and each
// channel's swing and humanize) of the eight rows. The tempo, the name and the groove's seed
// belong to the slot, not to the rows, and are not carried.
struct PatternCopy {
  std::array<RowSteps, kChannels> steps{};
  std::array<RowSettings, kChannels> settings{};
  std::array<ChannelGroove, kChannels> groove{};

  bool operator==(const PatternCopy&) const = default;
};

class PatternTools {
 public:
  explicit PatternTools(Edit& edit) : e_(edit) {}

  // The row the row tools act on now.
  int row() const;

  void fillEvery(int n);
  void shiftRow(int by);  // positive: to the right
  void reverseRow();
  void clearRow();
  // Copying changes nothing in the editor and is no undo step; it makes Paste possible.
  void copyRow();
  void pasteRow();
  void copyPattern();
  void pastePattern();

  const std::optional<RowCopy>& rowCopy() const { return rowCopy_; }
  const std::optional<PatternCopy>& patternCopy() const { return patternCopy_; }

  // Row c becomes `map` applied to `source`: its record, its steps' groove and its dots.
  void applyToRow(int c, const StepMap& map, const RowCopy& source);

 private:
  RowCopy rowOf(int c) const;
  void showPasteStates();

  Edit& e_;
  std::optional<RowCopy> rowCopy_;
  std::optional<PatternCopy> patternCopy_;
};

}  // namespace ry
