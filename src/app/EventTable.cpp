// The one place where each control event is wired to its handler, row for row like the
// window's event table, so that every cascade can be followed from here.
#include "app/Edit.h"
#include "app/ToolTips.h"

namespace ry {

void Edit::wireEvents() {
  // Window unload and "Exit"; "Initialize...".
  exitItem.onClick = [this] { shell.exitProgram(); };
  initializeItem.onClick = [this] { shell.initialize(); };

  // The step grid.
  for (int c = 0; c < kChannels; ++c) {
    gridRow[c].onMouseDown = [this, c](int, int, double x, double) { grid.mouseDown(c, x); };
    gridRow[c].onClick = [this, c] { grid.click(c); };
    gridRow[c].onMouseMove = [this, c](int, int, double x, double) { grid.mouseMove(c, x); };
    channelSwitch[c].onClick = [this, c] { grid.updateActive(c); };
  }
  clearGridButton.onClick = [this] { grid.clearGrid(); };

  // The transport.
  playButton.onClick = [this] { clock.playStop(); };
  stepTimer.onTick = [this](HiResTimer::TimePoint ideal) { clock.tick(ideal); };
  tempoSlider.onChange = [this] { clock.changeTempo(); };
  tempoSlider.onScroll = [this] { clock.changeTempo(); };

  // The pattern bank and song list.
  for (int s = 0; s < kSlots; ++s) slotButton[s].onClick = [this, s] { bank.slotPress(s); };
  storeButton.onClick = [this] { bank.armStore(); };
  clearPatternButton.onClick = [this] { bank.clearPattern(); };
  addButton.onClick = [this] { bank.addToSongList(); };
  clearSongListButton.onClick = [this] { bank.clearSongList(); };
  songList.onClick = [this] { bank.songListClick(); };
  songList.onKeyDown = [this](int key) { bank.songListKeyDown(key); };
  for (int i = 0; i < 2; ++i) playModeOption[i].onClick = [this, i] { bank.playModeClick(i); };
  patternNameBox.onKeyDown = [this](int) { bank.patternNameChanged(); };
  patternNameBox.onLostFocus = [this] { bank.patternNameChanged(); };

  // Channel sounds.
  for (int i = 0; i < kChannels; ++i) {
    soundChooser[i].onClick = [this, i] { sounds.soundChosen(i); };
    volumeSlider[i].onChange = volumeSlider[i].onScroll = [this, i] { sounds.volumeChange(i); };
    panSlider[i].onChange = panSlider[i].onScroll = [this, i] { sounds.panChange(i); };
    pitchSlider[i].onChange = pitchSlider[i].onScroll = [this, i] { sounds.pitchChange(i); };
    resetButton[i].onClick = [this, i] { sounds.resetChannel(i); };
  }

  // Drum pads; the menu items 1..20 are created at startup, which wires them with wirePadSoundItem.
  for (int p = 0; p < kPads; ++p) {
    padButton[p].onClick = [this, p] { pads.click(p); };
    padButton[p].onMouseDown = [this, p](int button, int, int, int) { pads.mouseDown(p, button); };
  }
  wirePadSoundItem(*padSoundItems[0]);

  // Files.
  openPatternItem.onClick = [this] { files.openPattern(); };
  savePatternItem.onClick = [this] { files.savePatternAs(); };
  openSongItem.onClick = [this] { files.openSong(); };
  saveSongItem.onClick = [this] { files.saveSongAs(); };

  // Export.
  renderPatternItem.onClick = [this] { render.renderPattern(); };
  recordButton.onClick = [this] { recorder.startRecording(); };
  stopRecordingButton.onClick = [this] { recorder.stopRecording(); };
  saveWaveItem.onClick = [this] { recorder.saveWaveAs(); };

  // The device chooser changes nothing; its tooltip names the whole of the chosen device.
  deviceChooser.onClick = [this] { deviceChooser.setToolTip(deviceChooserToolTip(deviceChooser)); };

  // Help.
  keyboardShortcutsItem.onClick = [this] { help.showKeyboardShortcuts(); };
  aboutItem.onClick = [this] { help.showAbout(); };

  // The hidden wave tools.
  stepNumberLabel.onDblClick = [this] { tools.repairChunks(); };
  soundControlTitle.onDblClick = [this] { tools.runStereoTestMix(); };
}

void Edit::wirePadSoundItem(MenuItem& item) {
  const int k = item.index();
  item.onClick = [this, k] { pads.padSoundItemClick(k); };
}

}  // namespace ry
