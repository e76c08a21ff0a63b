// Applying the row tools' maps to the window, and the row and pattern copies. Pasting a pattern
// sets the row controls in the order a slot's recall sets them, so the same events run: the
// switches re-derive Active, the sliders reach the voices, the choosers make the voices new.
#include "app/beat/PatternTools.h"

#include "app/window/Edit.h"

namespace ry {

int PatternTools::row() const {
  return e_.gridCursor.toolRow();
}

RowCopy PatternTools::rowOf(int c) const {
  const ChannelGroove& g = e_.editorGroove.channels[static_cast<std::size_t>(c)];
  return {{e_.channels[c].stepOn, e_.channels[c].stepX}, {g.accent, g.probability}};
}

void PatternTools::applyToRow(int c, const StepMap& map, const RowCopy& source) {
  const RowSteps row = applyStepMap(map, source.steps, e_.stepWidth);
  Channel& ch = e_.channels[c];
  ch.stepOn = row.stepOn;
  ch.stepX = row.stepX;
  // A cleared step and a step set anew have the groove's defaults: no accent, always played.
  const ChannelGroove plain;
  ChannelGroove& g = e_.editorGroove.channels[static_cast<std::size_t>(c)];
  g.accent = remapSteps(map, source.groove.accent, plain.accent[0], plain.accent[0]);
  g.probability =
      remapSteps(map, source.groove.probability, plain.probability[0], plain.probability[0]);
  e_.grooves.redrawRow(c);
  e_.grooves.changed();
}

void PatternTools::fillEvery(int n) {
  const int c = row();
  applyToRow(c, fillEveryMap(e_.channels[c].stepOn, n, e_.gridCursor.toolStep()), rowOf(c));
}

void PatternTools::shiftRow(int by) {
  const int c = row();
  applyToRow(c, shiftMap(by), rowOf(c));
}

void PatternTools::reverseRow() {
  const int c = row();
  applyToRow(c, reverseMap(), rowOf(c));
}

void PatternTools::clearRow() {
  const int c = row();
  applyToRow(c, clearMap(), rowOf(c));
}

void PatternTools::copyRow() {
  rowCopy_ = rowOf(row());
  showPasteStates();
}

void PatternTools::pasteRow() {
  if (!rowCopy_) return;
  applyToRow(row(), copyMap(), *rowCopy_);
}

void PatternTools::copyPattern() {
  PatternCopy copy;
  for (int c = 0; c < kChannels; ++c) {
    const RowCopy rowCopy = rowOf(c);
    copy.steps[c] = rowCopy.steps;
    copy.groove[c] = e_.editorGroove.channels[static_cast<std::size_t>(c)];
    RowSettings& row = copy.settings[c];
    row.soundIndex = static_cast<std::int16_t>(e_.soundChooser[c].listIndex());
    row.checked = static_cast<std::int16_t>(e_.channelSwitch[c].value());
    row.volume = e_.volumeSlider[c].value();
    row.pan = e_.panSlider[c].value();
    row.pitch = e_.pitchSlider[c].value();
  }
  patternCopy_ = copy;
  showPasteStates();
}

void PatternTools::pastePattern() {
  if (!patternCopy_) return;
  // A copy: the events below may run handlers that copy again.
  const PatternCopy copy = *patternCopy_;
  for (int c = 0; c < kChannels; ++c) {
    const RowSettings& row = copy.settings[c];
    e_.channelSwitch[c].setValue(row.checked);
    e_.pitchSlider[c].setValue(row.pitch);
    e_.volumeSlider[c].setValue(row.volume);
    e_.panSlider[c].setValue(row.pan);
  }
  for (int c = 0; c < kChannels; ++c) {
    // The channel's swing and humanize come with its rows; the steps' groove through the map.
    ChannelGroove& g = e_.editorGroove.channels[static_cast<std::size_t>(c)];
    g = copy.groove[c];
    applyToRow(c, copyMap(), {copy.steps[c], {g.accent, g.probability}});
  }
  for (int c = 0; c < kChannels; ++c) e_.soundChooser[c].setListIndex(copy.settings[c].soundIndex);
}

void PatternTools::showPasteStates() {
  e_.pasteRowItem.setEnabled(rowCopy_.has_value());
  e_.pastePatternItem.setEnabled(patternCopy_.has_value());
}

}  // namespace ry
