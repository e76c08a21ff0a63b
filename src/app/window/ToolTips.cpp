// Tooltip texts. Channel, slot and pad numbers are counted from 1, as the window shows them.
#include "app/window/ToolTips.h"

#include "app/window/AccessibleNames.h"
#include "app/window/Edit.h"
#include "app/window/KeyMap.h"
#include "app/window/ValueTexts.h"

namespace ry {

namespace {

// c counts from 0, so channel 0 reads "channel 1".
std::string channelName(int c) {
  return "channel " + std::to_string(c + 1);
}

// Slots 0 to 7 are row A and 8 to 15 are row B: slot 10 gives "B 3".
std::string slotName(int s) {
  return std::string(s < 8 ? "A " : "B ") + std::to_string(s % 8 + 1);
}

// Example: withKeys("Play pad 1's sound", "1") gives "Play pad 1's sound (1)".
std::string withKeys(const std::string& text, const std::string& keys) {
  return text + " (" + keys + ")";
}

const char* const kPlayToolTip = "Play or stop (Space, Ctrl+Space)";
const char* const kStoreToolTip = "Store the grid: press this, then a slot button";
const char* const kNoChannelOn =
    ". No channel is on: tick a channel's box in column \"T\" to hear it";

// The channel's swing and humanize, which the grid's dots do not show: "" when it has none.
std::string grooveHint(const Edit& e, int c) {
  // Only settings away from straight swing and zero humanize add text, so a plain channel's hint
  // is "" and its tooltip names just the steps.
  const ChannelGroove& g = e.editorGroove.channels[static_cast<std::size_t>(c)];
  std::string hint;
  if (g.swing != kStraightSwing) {
    hint += ". Swing " + std::to_string(g.swing) + " % on " +
            (g.swingUnit == SwingUnit::kQuarters ? "quarters" : "8ths");
  }
  if (g.humanizeMs != 0 || g.humanizeVelocity != 0) {
    hint += ". Humanize " + std::to_string(g.humanizeMs) + " ms, " +
            std::to_string(g.humanizeVelocity) + " % velocity";
  }
  return hint;
}

std::string rowToolTip(const Edit& e, int c) {
  const std::string steps =
      "Steps of " + channelName(c) + ": click a cell to set or clear its step" + grooveHint(e, c);
  // An active channel needs no hint; otherwise a ticked switch means the channel is on but has no
  // sound, and an unticked one means it is off.
  if (e.channels[c].active != 0) return steps;
  const std::string channel = "Channel " + std::to_string(c + 1);
  if (e.channelSwitch[c].value() == 1) {
    return steps + ". " + channel + " has no sound: choose one in its chooser under \"Sounds\"";
  }
  return steps + ". " + channel + " is off: tick its box in column \"T\" to hear it";
}

}  // namespace

std::string deviceChooserToolTip(const ComboBox& chooser) {
  // With no entry chosen (a negative list index), the text says no device was found.
  const std::string shown = chooser.listIndex() >= 0 ? chooser.selectedText() : "no device found";
  return "Sound output: " + shown + ". For show only: the choice does not change where sound goes";
}

void showChannelHints(Edit& e) {
  bool anyOn = false;
  // One active channel is enough to drop the no-channel hint from both Play and Store.
  for (const Channel& ch : e.channels) anyOn = anyOn || ch.active != 0;
  e.playButton.setToolTip(std::string(kPlayToolTip) + (anyOn ? "" : kNoChannelOn));
  e.storeButton.setToolTip(std::string(kStoreToolTip) + (anyOn ? "" : kNoChannelOn));
  // Each row's tooltip is rebuilt as well, since switching a channel changes which hint its row
  // carries.
  for (int c = 0; c < kChannels; ++c) e.gridRow[c].setToolTip(rowToolTip(e, c));
}

void installToolTips(Edit& e) {
  e.percussionSetLabel.setToolTip("Heading of the sound choosers below; clicking it does nothing");
  for (int c = 0; c < kChannels; ++c) {
    const std::string channel = channelName(c);
    e.soundChooser[c].setToolTip("Kit sound of " + channel);
    e.channelSwitch[c].setToolTip("Switch " + channel + " on or off");
    e.volumeSlider[c].setToolTip("Volume of " + channel);
    // Each slider gets a text and a number in its own units: volume value -1250 reads "-12.5 dB"
    // and is -12.5, pan -4000 reads "L 40%", and pitch 7500 is 22500 Hz.
    e.volumeSlider[c].valueText = volumeText;
    e.volumeSlider[c].unitValue = [](int v) { return v / 100.0; };  // dB
    e.panSlider[c].setToolTip("Pan of " + channel + ", left to right");
    e.panSlider[c].valueText = panText;
    e.panSlider[c].unitValue = [](int v) { return v / 100.0; };  // percent, left below 0
    e.pitchSlider[c].setToolTip("Pitch of " + channel);
    e.pitchSlider[c].valueText = pitchText;
    e.pitchSlider[c].unitValue = [](int v) { return 3.0 * v; };  // Hz
    e.resetButton[c].setToolTip("Reset the volume, pan and pitch of " + channel);
  }
  e.tempoSlider.setToolTip("Tempo, 33 to 200 BPM");
  // The slider runs opposite to the step length: value 350 is 500 - 350 = 150 ms a step, shown as
  // "200.0 BPM (150 ms a step)".
  e.tempoSlider.valueText = [](int value) {
    const int stepTicks = 500 - value;
    return bpmText(stepTicks) + " (" + std::to_string(stepTicks) + " ms a step)";
  };
  e.tempoSlider.unitValue = [](int value) { return bpmOfStepTicks(500 - value); };
  e.playModeOption[0].setToolTip("Play the current pattern in a loop");
  e.playModeOption[1].setToolTip("Play the pattern list once through");
  e.deviceChooser.setToolTip(deviceChooserToolTip(e.deviceChooser));
  e.clearGridButton.setToolTip("Clear every step of the grid");
  e.clearPatternButton.setToolTip("Empty the current pattern slot");
  showChannelHints(e);
  nameControls(e);
  for (int s = 0; s < kSlots; ++s) {
    // Slot 0's tooltip starts "Pattern slot A 1".
    e.slotButton[s].setToolTip("Pattern slot " + slotName(s) +
                               ": a yellow slot recalls its pattern; after Store, stores into it");
  }
  e.patternNameBox.setToolTip("Name of the current pattern slot");
  e.addButton.setToolTip("Add the current slot to the end of the pattern list");
  e.clearSongListButton.setToolTip("Empty the pattern list");
  e.recordButton.setToolTip("Record the sound input");
  e.stopRecordingButton.setToolTip("Stop recording; File > Save Wave As... keeps the recording");
  e.recoveryOfferButton.setToolTip(
      "Load the work of the last session, as File > Recover Last Session does; undo takes it back");
  e.recoveryDismissButton.setToolTip(
      "Start from the defaults; File > Recover Last Session still brings the last session back");
  e.songList.setToolTip("Pattern list: a click recalls the entry's slot, Delete removes it");
  for (int p = 0; p < kPads; ++p) {
    // keyOfPad gives the pad's key code, which for digits and letters is the character itself: pad
    // 0 shows "(1)" and pad 8 shows "(Q)".
    e.padButton[p].setToolTip(withKeys("Play pad " + std::to_string(p + 1) + "'s sound",
                                       std::string(1, static_cast<char>(keyOfPad(p)))) +
                              "; right-click to choose its sound");
  }
}

}  // namespace ry
