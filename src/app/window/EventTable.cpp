// The one place where each control event is wired to its handler, row for row like the
// window's event table, so that every cascade can be followed from here. Each change the user
// makes runs as one step of the undo history; events raised from code inside it belong to it.
#include <string>

#include "app/window/AccessibleNames.h"
#include "app/window/Edit.h"
#include "app/window/ToolTips.h"

namespace ry {

namespace {
std::string channelName(int c) {
  return "Channel " + std::to_string(c + 1);
}
}  // namespace

void Edit::wireEvents() {
  history.onChange = [this] {
    beat.edited();
    showUndoSteps();
    showCommandStates();
    recovery.changed();
    grooves.changed();
  };
  undoItem.onClick = [this] { history.undo(); };
  redoItem.onClick = [this] { history.redo(); };
  recoverItem.onClick = [this] { recovery.recover(); };
  loadKitItem.onClick = [this] { kits.loadKitCommand(); };
  installedKitsItem.onClick = [this] { installedKits.open(); };
  openProjectItem.onClick = [this] { projects.openProjectCommand(); };
  saveProjectItem.onClick = [this] { projects.saveProjectCommand(); };
  replaceSoundItem.onClick = [this] { kits.replaceSoundCommand(); };
  saveKitItem.onClick = [this] { kits.saveKitAsCommand(); };
  builtInKitItem.onClick = [this] { kits.builtInKitCommand(); };
  recoveryOfferButton.onClick = [this] { recovery.recover(); };
  recoveryDismissButton.onClick = [this] { recovery.showOffer(false); };
  // A press on a slot button stores into it or recalls it, whoever presses it.
  auto slotStepName = [this](int s) {
    const bool recalls = patternSlots[s].stored == kTrue && slotButton[s].backColor() == kYellow;
    return (recalls ? "Recall " : "Store into ") + slotButton[s].caption();
  };
  // A slider: one step per drag, however many values it passes.
  auto wireSlider = [this](ScrollBar& bar, const std::string& name, const std::string& key,
                           std::function<void()> handler) {
    bar.onScroll = [this, name, key, handler] { history.record(name, handler, key, true); };
    bar.onChange = [this, name, key, handler] { history.record(name, handler, key, false); };
  };

  // Window unload and "Exit"; "Initialize...".
  exitItem.onClick = [this] { shell.exitProgram(); };
  initializeItem.onClick = [this] { history.record("Initialize", [this] { shell.initialize(); }); };

  // The step grid.
  for (int c = 0; c < kChannels; ++c) {
    gridRow[c].onMouseDown = [this, c](int, int, double x, double) { grid.mouseDown(c, x); };
    gridRow[c].onClick = [this, c] {
      gridCursor.rowClicked(c);
      const bool clears =
          clickStep >= 0 && clickStep < kSteps && channels[c].stepOn[clickStep] == 1;
      history.record(clears ? "Clear Step" : "Set Step", [this, c] { grid.click(c); });
    };
    gridRow[c].onMouseMove = [this, c](int, int, double x, double) { grid.mouseMove(c, x); };
    channelSwitch[c].onClick = [this, c] {
      const char* state = channelSwitch[c].value() == 1 ? " On" : " Off";
      history.record(channelName(c) + state, [this, c] { grid.updateActive(c); });
    };
  }
  clearGridButton.onClick = [this] { history.record("Clear Grid", [this] { grid.clearGrid(); }); };

  // The row and pattern tools: each is one step, named after the row it changed.
  auto rowTool = [this](MenuItem& item, std::function<void()> tool) {
    item.onClick = [this, &item, tool] {
      history.record(item.caption() + ", " + channelName(patternTools.row()), tool);
    };
  };
  rowTool(fillEvery2Item, [this] { patternTools.fillEvery(2); });
  rowTool(fillEvery4Item, [this] { patternTools.fillEvery(4); });
  rowTool(fillEvery8Item, [this] { patternTools.fillEvery(8); });
  rowTool(shiftRowLeftItem, [this] { patternTools.shiftRow(-1); });
  rowTool(shiftRowRightItem, [this] { patternTools.shiftRow(1); });
  rowTool(reverseRowItem, [this] { patternTools.reverseRow(); });
  rowTool(clearRowItem, [this] { patternTools.clearRow(); });
  rowTool(pasteRowItem, [this] { patternTools.pasteRow(); });
  copyRowItem.onClick = [this] { patternTools.copyRow(); };
  copyPatternItem.onClick = [this] { patternTools.copyPattern(); };
  pastePatternItem.onClick = [this] {
    history.record("Paste Pattern", [this] { patternTools.pastePattern(); });
  };

  // The transport.
  // Play, Stop and the ticks are no edits, though in song mode they recall slots.
  playButton.onClick = [this] {
    history.runUnrecorded([this] { clock.playStop(); });
    history.resync();
    if (playButton.caption() == "Stop") master.startMeter();
  };
  stepTimer.onTick = [this](HiResTimer::TimePoint ideal) {
    const std::int32_t step = stepIndex;
    history.runUnrecorded([this, ideal] { clock.tick(ideal); });
    // Only the end of a pass changes the editor (song mode recalls the next slot).
    if (stepIndex < step) history.resync();
  };
  stepTimer.countingTicksAhead = [this] { return clock.countingTicksAhead(); };
  wireSlider(tempoSlider, "Tempo", "tempo", [this] { clock.changeTempo(); });
  tempoItem.onClick = [this] { tempo.typeTempo(); };
  bpmDisplay.onDblClick = [this] { tempo.typeTempo(); };
  tapTempoItem.onClick = [this] { tempo.tap(); };
  grooveItem.onClick = [this] { grooves.open(); };

  // The pattern bank and song list.
  for (int s = 0; s < kSlots; ++s) {
    slotButton[s].onClick = [this, s, slotStepName] {
      history.record(slotStepName(s), [this, s] { bank.slotPress(s); });
    };
  }
  // Arming the slot buttons stores nothing yet; the store that follows is the step.
  storeButton.onClick = [this] {
    bank.armStore();
    history.resync();
  };
  // The current slot takes the editor as it stands, whatever its colour: one step.
  storeCurrentSlotItem.onClick = [this] {
    if (currentSlotCaption.empty() || !storeButton.enabled()) return;
    history.record("Store into " + currentSlotCaption, [this] { bank.store(currentSlot); });
  };
  clearPatternButton.onClick = [this] {
    history.record("Clear Pattern", [this] { bank.clearPattern(); });
  };
  addButton.onClick = [this] {
    history.record("Add to Pattern List", [this] { bank.addToSongList(); });
  };
  clearSongListButton.onClick = [this] {
    history.record("Clear List", [this] { bank.clearSongList(); });
  };
  songList.onClick = [this, slotStepName] {
    const int s = PatternBank::slotOfSongEntry(songList.selectedText());
    history.record(s >= 0 ? slotStepName(s) : std::string("Pattern List Choice"),
                   [this] { bank.songListClick(); });
  };
  songList.onKeyDown = [this](int key) {
    history.record("Delete from Pattern List", [this, key] { bank.songListKeyDown(key); });
  };
  for (int i = 0; i < 2; ++i) {
    playModeOption[i].onClick = [this, i] {
      history.record(i == 1 ? "Song Mode" : "Pattern Mode", [this, i] { bank.playModeClick(i); });
    };
  }
  // Typing is one step until something else happens; the key lands after its key-down.
  patternNameBox.onKeyDown = [this](int) {
    history.record(
        "Pattern Name", [this] { bank.patternNameChanged(); }, "name", true);
  };
  patternNameBox.onLostFocus = [this] {
    history.record(
        "Pattern Name", [this] { bank.patternNameChanged(); }, "name", false);
  };

  // Channel sounds.
  for (int i = 0; i < kChannels; ++i) {
    const std::string channel = channelName(i);
    soundChooser[i].onClick = [this, i, channel] {
      history.record("Sound of " + channel, [this, i] { sounds.soundChosen(i); });
    };
    soundChooser[i].onHighlight = [this](int k) { preview.preview(k); };
    soundChooser[i].onUserChoice = [this](int k) { preview.preview(k); };
    wireSlider(volumeSlider[i], "Volume of " + channel, "volume " + channel,
               [this, i] { sounds.volumeChange(i); });
    wireSlider(panSlider[i], "Pan of " + channel, "pan " + channel,
               [this, i] { sounds.panChange(i); });
    wireSlider(pitchSlider[i], "Pitch of " + channel, "pitch " + channel,
               [this, i] { sounds.pitchChange(i); });
    resetButton[i].onClick = [this, i, channel] {
      history.record("Reset " + channel, [this, i] { sounds.resetChannel(i); });
    };
  }

  // Drum pads; the menu items 1..20 are created at startup, which wires them with wirePadSoundItem.
  for (int p = 0; p < kPads; ++p) {
    padButton[p].onClick = [this, p] { pads.click(p); };
    padButton[p].onMouseDown = [this, p](int button, int, int, int) { pads.mouseDown(p, button); };
  }
  wirePadSoundItem(*padSoundItems[0]);

  // Files.
  openPatternItem.onClick = [this] {
    history.record("Open Pattern", [this] { files.openPattern(); });
  };
  savePatternItem.onClick = [this] {
    files.savePatternAs();
    history.resync();
  };
  openSongItem.onClick = [this] { history.record("Open Song", [this] { files.openSong(); }); };
  openRecentMenu.onOpen = [this] { recent.refresh(); };
  // Saving a song recalls every stored slot to write it; those recalls are no edits.
  saveSongItem.onClick = [this] {
    history.runUnrecorded([this] { files.saveSongAs(); });
    history.resync();
  };

  // Export.
  renderPatternItem.onClick = [this] { render.renderPattern(); };
  exportMixItem.onClick = [this] { exporter.exportMixCommand(); };
  exportMidiItem.onClick = [this] { exporter.exportMidiCommand(); };
  recordButton.onClick = [this] { recorder.startRecording(); };
  previewSoundsItem.onClick = [this] { preview.toggle(); };
  masterLevelItem.onClick = [this] { master.askLevel(); };
  limiterItem.onClick = [this] { master.toggleLimiter(); };
  audioMidiItem.onClick = [this] { midi.showDialog(); };
  stopRecordingButton.onClick = [this] { recorder.stopRecording(); };
  saveWaveItem.onClick = [this] { recorder.saveWaveAs(); };

  // The device chooser changes nothing; its tooltip names the whole of the chosen device.
  deviceChooser.onClick = [this] { deviceChooser.setToolTip(deviceChooserToolTip(deviceChooser)); };

  // Help.
  gettingStartedItem.onClick = [this] { help.showGettingStarted(); };
  keyboardShortcutsItem.onClick = [this] { help.showKeyboardShortcuts(); };
  aboutItem.onClick = [this] { help.showAbout(); };

  // The hidden wave tools.
  stepNumberLabel.onDblClick = [this] { tools.repairChunks(); };
  soundControlTitle.onDblClick = [this] { tools.runStereoTestMix(); };
}

void Edit::wirePadSoundItem(MenuItem& item) {
  const int k = item.index();
  item.onClick = [this, k] {
    history.record("Sound of Pad " + std::to_string(currentPad + 1),
                   [this, k] { pads.padSoundItemClick(k); });
  };
}

}  // namespace ry
