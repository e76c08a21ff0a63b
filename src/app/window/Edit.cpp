// The window's controls with their places (twips), texts, colours and initial state, and the
// drawing of a grid row.
#include "app/window/Edit.h"

#include <cmath>
#include <initializer_list>

#include "app/window/AccessibleNames.h"
#include "app/window/ToolTips.h"
#include "sound/AudioOutput.h"

namespace ry {

namespace {
// Shared setup for a label: place in twips, caption, border, centring and back colour. The back
// colour defaults to the window's own colour.
void labelLook(Label& l, const char* text, int x, int y, int w, int h, bool bordered, bool centred,
               Colour back = kWindowColour) {
  l.setPlace(x, y, w, h);
  l.setCaption(text);
  l.bordered = bordered;
  l.centred = centred;
  l.setBackColor(back);
}
// Places and captions a push button. It is enabled unless told otherwise.
void button(PushButton& b, const char* text, int x, int y, int w, int h, bool enabled = true) {
  b.setPlace(x, y, w, h);
  b.setCaption(text);
  b.setEnabled(enabled);
}
// A label drawn without its own background, so the frame or panel behind it shows through.
void transparentLabel(Label& l, const char* text, int x, int y, int w, int h, bool bordered = false,
                      bool centred = false) {
  labelLook(l, text, x, y, w, h, bordered, centred);
  l.transparent = true;
}
}  // namespace

// The members are initialised before this body runs, subsystems included, so the clock lambda can
// reach beat. The body's order matters: controls get their captions and places first, then events
// are wired, then tooltips are installed. showCommandStates comes last because it reads those
// captions and chooser texts to build names and hints.
Edit::Edit(Platform& p, AudioEngine& a, double tx_, double ty_)
    : platform(p), audio(a), tx(tx_), ty(ty_) {
  // The window's ticks follow the step player's: when the output opened late on Play, the player
  // started the run later, and the window waits for it.
  stepTimer.setClock([this, &a] { return a.deviceNow() - a.beatStartDelay(beat.run()); });
  setUpControls();
  wireEvents();
  installToolTips(*this);
  showCommandStates();
  // Choices the user made in earlier runs; none of them changes what startup does.
  recent.load();
  preview.load();
  master.load();
}

// Clears the timer's callbacks and stops it before the members are destroyed. Members go in
// reverse order of declaration, so the subsystems, declared after stepTimer, are gone before the
// timer is. A callback left set could then reach a destroyed subsystem.
Edit::~Edit() {
  stepTimer.onTick = nullptr;
  stepTimer.countingTicksAhead = nullptr;
  stepTimer.setEnabled(false);
}

// Every place here is in twips. Rows and choosers get their vertical positions later from
// layoutRow, so their tops start at 0.
void Edit::setUpControls() {
  labelLook(soundsTitle, "Sounds", 270, 150, 2025, 255, true, true);
  labelLook(percussionSetLabel, "Percussion Set", 270, 480, 2025, 255, true, true, kPaleCyan);
  labelLook(rulerLabel[9], "T", 2430, 480, 255, 255, true, true, kPaleCyan);
  labelLook(stepNumberLabel, " ", 2430, 150, 255, 255, true, true);
  labelLook(rulerStrip, " ", 2820, 150, 4905, 255, true, false, kPaleYellow);
  // Indices 0 to 3 of rulerLabel are the bar numbers over the ruler strip. Index 9 is the "T"
  // heading, and index 8 is hidden below.
  const int barX[] = {2820, 4080, 5265, 6480};
  const char* barText[] = {" 1", "2", "3", "4"};
  for (int i = 0; i < 4; ++i) {
    transparentLabel(rulerLabel[i], barText[i], barX[i], 180, i == 0 ? 585 : 375, 195);
  }
  const int beatX[] = {2850, 3150, 3476, 3774, 4072, 4370, 4668, 4966,
                       5264, 5562, 5860, 6158, 6456, 6754, 7052, 7350};
  // The 16 beat labels use indices 4 to 7 and 10 to 21 and count 1 to 4 in each bar. For example,
  // i=5 gets text "2" on rulerLabel[5] at x 3150.
  const int beatIndex[] = {4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
  for (int i = 0; i < 16; ++i) {
    const std::string text = std::to_string(i % 4 + 1);
    labelLook(rulerLabel[beatIndex[i]], text.c_str(), beatX[i], 480, 195, 255, true, true,
              kPaleYellow);
  }
  rulerLabel[8].setVisible(false);  // the window has no rulerLabel(8)

  for (int c = 0; c < kChannels; ++c) {
    soundChooser[c].setPlace(270, 0, 2055, 315);
    soundChooser[c].sorted = true;
    channelSwitch[c].setPlace(2460, 0, 255, 255);
    // Disabled at first; the box stays unusable until something else enables it.
    channelSwitch[c].setEnabled(false);
    gridRow[c].setParent(&gridPanel);
    gridRow[c].setBackColor(kLightGrey);
    gridRow[c].setFillColor(kLightGrey);
    rowSeparator[c].setParent(&gridPanel);
    rowSeparator[c].setForeColor(kWhite);

    // Each channel's sliders sit at rowY. Its Reset button sits 30 twips lower, at resetY.
    const int rowY[] = {840, 1110, 1395, 1665, 1935, 2205, 2490, 2760};
    const int resetY[] = {870, 1140, 1425, 1695, 1965, 2235, 2520, 2790};
    volumeSlider[c].setPlace(7860, rowY[c], 1065, 225);
    volumeSlider[c].setRange(-3000, 0, 5);
    volumeSlider[c].setValue(0);
    panSlider[c].setPlace(9180, rowY[c], 1065, 225);
    panSlider[c].setRange(-10000, 10000, 5);
    panSlider[c].setValue(0);
    pitchSlider[c].setPlace(10500, rowY[c], 1065, 225);
    pitchSlider[c].setRange(100, 10000, 50);
    // Pitch starts at 7500 within 100 to 10000. Volume and pan start at 0, the top of volume's
    // range and the middle of pan's.
    pitchSlider[c].setValue(7500);
    resetButton[c].setPlace(11850, resetY[c], 200, 200);
  }
  // Height 0 until layoutGridHeight runs, which needs every row laid out first.
  gridPanel.setPlace(2850, 855, 4890, 0);
  gridPanel.setBackColor(kMidGrey);
  stepCursor.setParent(&gridPanel);
  stepCursor.setEnds(0, 0, 0, 2280);
  stepCursor.setForeColor(kDarkBlue);
  stepCursor.borderWidth = 2;

  labelLook(volumeTitle, "Volume", 7860, 480, 1065, 255, true, true, kPaleCyan);
  labelLook(panTitle, "Pan", 9090, 480, 1215, 255, true, true, kPaleCyan);
  labelLook(pitchTitle[0], "Pitch", 10470, 480, 1095, 255, true, true, kPaleCyan);
  labelLook(pitchTitle[1], "Reset", 11640, 480, 615, 255, true, true, kPaleCyan);
  labelLook(soundControlTitle, "Sound Control", 7860, 150, 4425, 255, true, true);

  transparentLabel(bpmTitle, "BPM", 330, 3720, 615, 255);
  labelLook(bpmDisplay, "", 270, 3690, 2235, 255, true, true);
  tempoSlider.setPlace(240, 3390, 2265, 248);
  tempoSlider.setRange(-400, 350, 10);
  transparentLabel(playModeFrame, "Play Mode", 270, 4200, 2235, 615, true);
  playModeOption[0].setPlace(360, 4470, 885, 255);
  playModeOption[0].setCaption("Pattern");
  playModeOption[1].setPlace(1350, 4470, 975, 255);
  playModeOption[1].setCaption("Song");
  // Both options share one group, with Pattern chosen at first.
  playModeGroup = {&playModeOption[0], &playModeOption[1]};
  for (auto& m : playModeOption) m.joinGroup(&playModeGroup);
  playModeOption[0].setValue(true);
  deviceChooser.setPlace(270, 5070, 2295, 315);
  deviceChooser.setCaption("Combo2");
  deviceChooser.editable = true;

  transparentLabel(slotTitle, "Pattern:", 2850, 3330, 615, 255);
  transparentLabel(currentSlotLabel, " ", 3510, 3240, 435, 255, true, true);
  button(clearGridButton, "Clear Grid", 4470, 3150, 1305, 375);
  button(clearPatternButton, "Clear Pattern", 5850, 3150, 1425, 375);
  button(storeButton, "Store ---->", 2850, 3600, 1095, 375, false);
  button(playButton, "Play", 2850, 4050, 1095, 375, false);
  const int slotX[] = {4020, 4491, 4962, 5433, 5904, 6375, 6846, 7320};
  for (int s = 0; s < kSlots; ++s) {
    // Slots fill two rows of 8, with the x taken from s%8 and the row from s<8. For example, s=9
    // sits at x 4491, y 4050.
    slotButton[s].setPlace(slotX[s % 8], s < 8 ? 3600 : 4050, 435, 375);
    slotButton[s].coloured = true;
    slotButton[s].setBackColor(kWhite);
    slotButton[s].setEnabled(false);
  }
  transparentLabel(patternNameTitle, "Pattern name:", 2850, 4560, 1065, 255);
  patternNameBox.setPlace(4020, 4560, 3735, 285);
  patternNameBox.setEnabled(false);
  patternNameBox.setBackColor(kWhite);
  transparentLabel(fileNameLabel, "", 2850, 5100, 6105, 255, true, true);
  button(addButton, "Add ---->", 7890, 3060, 1065, 375);
  button(clearSongListButton, "Clear List", 7890, 3530, 1065, 375);
  button(recordButton, "Rec Wave", 7890, 4000, 1065, 375);
  recordButton.coloured = true;
  recordButton.setBackColor(kWhite);
  button(stopRecordingButton, "Stop Rec", 7890, 4470, 1065, 375, false);
  stopRecordingButton.coloured = true;
  transparentLabel(songListTitle, "Pattern List", 9120, 3060, 3105, 255, true, true);
  songList.setPlace(9120, 3360, 3105, 2010);
  songList.setBackColor(kWhite);
  for (int p = 0; p < kPads; ++p) {
    // Pads step 768 twips to the right. For example, p=3 sits at x 2454, and its label sits under
    // it at y 6210.
    padButton[p].setPlace(150 + 768 * p, 5520, 720, 600);
    padButton[p].setCaption("Pad");
    labelLook(padLabel[p], "", 150 + 768 * p, 6210, 705, 225, true, true, kPaleYellow);
    padLabel[p].regularFont = true;
    // Long instrument names end in "..." on screen; the tooltip holds the whole name.
    padLabel[p].elided = true;
  }
  windowFrame.setPlace(60, 30, 12405, 6525);
  // At the right end of the "Sound Control" heading, over the sliders it sums up; hidden until
  // the clock runs, so the stopped window looks as it always has.
  labelLook(outputMeter, "", 11100, 165, 1170, 225, true, true, kPaleGreen);
  outputMeter.regularFont = true;
  outputMeter.setVisible(false);
  labelLook(recoveryOfferLabel,
            "The last session ended without Exit; its work was kept for recovery.", 150, 6165,
            12240, 300, true, false, kPaleYellow);
  button(recoveryOfferButton, "Recover Last Session", 8700, 6180, 2400, 270);
  // Left of where the recovery offer's buttons go, so both can show at once.
  labelLook(outputNoticeLabel, "", 150, 6165, 8400, 300, true, false, kPaleYellow);
  outputNoticeLabel.regularFont = true;
  outputNoticeLabel.setVisible(false);
  button(recoveryDismissButton, "Dismiss", 11160, 6180, 1170, 270);
  // The offer stays hidden until it is raised elsewhere.
  for (Control* offer : std::initializer_list<Control*>{&recoveryOfferLabel, &recoveryOfferButton,
                                                        &recoveryDismissButton}) {
    offer->setVisible(false);
  }

  // Items appear in the File menu in the order they are added.
  for (auto* item :
       {&initializeItem, &separatorAfterInitialize, &openPatternItem, &openSongItem,
        &openRecentMenu, &savePatternItem, &saveSongItem, &openProjectItem, &saveProjectItem,
        &separatorBeforeWave, &saveWaveItem, &renderPatternItem, &exportMixItem, &exportMidiItem,
        &recoverItem, &separatorBeforeExit, &exitItem}) {
    fileMenu.add(item);
  }
  undoItem.shortcuts = {"Ctrl+Z"};
  undoItem.commandName = "Undo";
  redoItem.shortcuts = {"Ctrl+Shift+Z", "Ctrl+Y"};
  redoItem.commandName = "Redo";
  storeCurrentSlotItem.shortcuts = {"Ctrl+Return", "Ctrl+Enter"};
  grooveItem.shortcuts = {"Ctrl+G"};
  previewSoundsItem.checkable = true;
  limiterItem.checkable = true;
  // Fills the Pattern submenu before the Edit menu adds it.
  setUpPatternMenu();
  for (auto* item :
       {&undoItem, &redoItem, &separatorAfterRedo, &storeCurrentSlotItem, &patternMenu,
        &separatorBeforeTempo, &tempoItem, &tapTempoItem, &grooveItem, &separatorBeforeOutput,
        &previewSoundsItem, &masterLevelItem, &limiterItem, &audioMidiItem}) {
    editMenu.add(item);
  }
  // The history is still empty here, so Undo and Redo start disabled with their bare captions.
  showUndoSteps();
  for (auto* item : {&loadKitItem, &installedKitsItem, &replaceSoundItem, &saveKitItem,
                     &separatorBeforeBuiltInKit, &builtInKitItem}) {
    kitMenu.add(item);
  }
  helpMenu.add(&gettingStartedItem);
  helpMenu.add(&keyboardShortcutsItem);
  helpMenu.add(&aboutItem);
  padSoundMenu.visible = false;
  // The pop-up starts with the single built-in entry at index 0.
  padSoundItems.push_back(std::make_unique<MenuItem>("padSoundItems", "Drum Inst.", 0));
  padSoundMenu.add(padSoundItems[0].get());
}

void Edit::setUpPatternMenu() {
  // Ctrl with the digit, the arrow, R(everse), Delete, C and V: none is a pad key or another
  // item's, and a text field keeps its own Ctrl+C, Ctrl+V, Ctrl+arrows and Ctrl+Delete.
  const std::pair<MenuItem*, const char*> items[] = {
      {&fillEvery2Item, "Ctrl+2"},        {&fillEvery4Item, "Ctrl+4"},
      {&fillEvery8Item, "Ctrl+8"},        {&shiftRowLeftItem, "Ctrl+Left"},
      {&shiftRowRightItem, "Ctrl+Right"}, {&reverseRowItem, "Ctrl+Shift+R"},
      {&clearRowItem, "Ctrl+Del"},        {&separatorBeforeCopy, nullptr},
      {&copyRowItem, "Ctrl+C"},           {&pasteRowItem, "Ctrl+V"},
      {&copyPatternItem, "Ctrl+Shift+C"}, {&pastePatternItem, "Ctrl+Shift+V"},
  };
  // A separator has no keys, so it gets no shortcut but is still added in its place.
  for (const auto& [item, keys] : items) {
    if (keys != nullptr) item->shortcuts = {keys};
    patternMenu.add(item);
  }
  // Nothing copied yet.
  pasteRowItem.enabled = false;
  pastePatternItem.enabled = false;
}

// The generic lambda adds every element of anything with size() (the std::array members) and adds
// anything else as one control. The add order is the order the view receives the controls.
// playModeGroup, the menus and stepTimer are not included.
std::vector<Control*> Edit::controls() {
  std::vector<Control*> all;
  auto add = [&all](auto& arrayOrControl) {
    if constexpr (requires { arrayOrControl.size(); }) {
      for (auto& c : arrayOrControl) all.push_back(&c);
    } else {
      all.push_back(&arrayOrControl);
    }
  };
  add(windowFrame), add(soundsTitle), add(percussionSetLabel), add(rulerLabel),
      add(stepNumberLabel), add(rulerStrip);
  add(soundChooser), add(channelSwitch), add(gridPanel), add(gridRow), add(rowSeparator),
      add(stepCursor);
  add(volumeTitle), add(panTitle), add(pitchTitle), add(soundControlTitle), add(volumeSlider),
      add(panSlider);
  add(pitchSlider), add(resetButton), add(playModeFrame), add(bpmTitle), add(bpmDisplay),
      add(tempoSlider);
  add(playModeOption), add(deviceChooser), add(slotTitle), add(currentSlotLabel),
      add(clearGridButton), add(clearPatternButton);
  add(storeButton), add(playButton), add(slotButton), add(patternNameTitle), add(patternNameBox),
      add(fileNameLabel);
  add(addButton), add(clearSongListButton), add(recordButton), add(stopRecordingButton),
      add(songListTitle), add(songList), add(padButton);
  add(padLabel);
  add(outputMeter);
  add(recoveryOfferLabel), add(recoveryOfferButton), add(recoveryDismissButton);
  add(outputNoticeLabel);
  return all;
}

// Reads the history each time. For example, with "Clear Grid" on top of the undo list, the item
// reads "Undo Clear Grid" and is enabled.
void Edit::showUndoSteps() {
  undoItem.enabled = history.canUndo();
  undoItem.setCaption(history.canUndo() ? "Undo " + history.undoName() : "Undo");
  redoItem.enabled = history.canRedo();
  redoItem.setCaption(history.canRedo() ? "Redo " + history.redoName() : "Redo");
}

void Edit::showCommandStates() {
  showChannelHints(*this);
  nameControls(*this);
  // "Store into Current Slot" is offered only while Store is enabled and a current slot caption
  // exists.
  storeCurrentSlotItem.setEnabled(storeButton.enabled() && !currentSlotCaption.empty());
}

// Positions row c from the separator under row c−1, so rows must be laid out in order from 0. With
// ty=15, a row is 210 twips high, the gap after a separator is 45, and the separator lies 15 below
// the row. That puts row 0 at 0 with its separator at 225, and row 1 at 270. The chooser is moved
// by the panel's top so it lines up with its row.
void Edit::layoutRow(int c) {
  const int top = c == 0 ? 0 : rowSeparator[c - 1].y1() + static_cast<int>(std::lround(3 * ty));
  const int height = static_cast<int>(std::lround(14 * ty));
  const int width = static_cast<int>(std::lround(320 * tx));
  gridRow[c].setPlace(0, top, width, height);
  soundChooser[c].setTop(gridPanel.top() + top);
  channelSwitch[c].setTop(soundChooser[c].top() + 20);
  const int y = top + height + static_cast<int>(std::lround(ty));
  rowSeparator[c].setEnds(0, y, gridRow[0].width(), y);
  drawEmptyRow(c);
}

// Needs the last separator placed by layoutRow; the panel ends 30 twips below it.
void Edit::layoutGridHeight() {
  gridPanel.setHeight(rowSeparator[kChannels - 1].y1() + 30);
}

void Edit::drawEmptyRow(int c) {
  Canvas& row = gridRow[c];
  row.clear();
  // With a zero or negative width the loop below would never advance, so only the clear happens.
  if (stepWidth <= 0) return;
  // Draws one line per step boundary, including one at the row's right edge, and every 8th line is
  // darker. With width 150 on a 4800-wide row that gives 32 lines, and x=1200, 2400 and so on are
  // dark.
  for (int x = stepWidth; x <= row.width(); x += stepWidth) {
    const Colour grey = x % (8 * stepWidth) == 0 ? 0x202020 : 0x808080;
    row.line(x, 0, x, row.height(), grey);
  }
}

// A disc centred vertically in the row with a radius of 4 pixels converted to twips. The fill is
// set first so the disc is filled with the same colour.
void Edit::drawStepDot(int c, int x, Colour colour) {
  Canvas& row = gridRow[c];
  row.setFillColor(colour);
  row.circle(x, row.height() / 2, static_cast<int>(std::lround(4 * tx)), colour);
}

}  // namespace ry
