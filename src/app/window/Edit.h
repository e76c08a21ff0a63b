// The window Edit: every control of the one window as a named member (indexed arrays where the
// window has them), the editor state, and the subsystems that act on them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/beat/BeatPublisher.h"
#include "app/beat/ChannelSounds.h"
#include "app/beat/DrumPads.h"
#include "app/beat/MasterLevel.h"
#include "app/beat/PatternBank.h"
#include "app/beat/PatternTools.h"
#include "app/beat/SoundPreview.h"
#include "app/beat/StepClock.h"
#include "app/beat/StepGrid.h"
#include "app/beat/TempoCommands.h"
#include "app/export/ExportCommand.h"
#include "app/export/RenderCommand.h"
#include "app/export/WaveRecorder.h"
#include "app/export/WaveToolCommands.h"
#include "app/files/FileCommands.h"
#include "app/files/ProjectCommands.h"
#include "app/files/RecentFiles.h"
#include "app/groove/GrooveCommands.h"
#include "app/kits/InstalledKits.h"
#include "app/kits/KitCommands.h"
#include "app/midi/MidiControl.h"
#include "app/session/SessionRecovery.h"
#include "app/session/UndoHistory.h"
#include "app/window/GridCursor.h"
#include "app/window/HelpCommands.h"
#include "app/window/HiResTimer.h"
#include "app/window/OutputNotice.h"
#include "app/window/Platform.h"
#include "app/window/Shell.h"
#include "app/window/controls/Canvas.h"
#include "app/window/controls/CheckBox.h"
#include "app/window/controls/Label.h"
#include "app/window/controls/Line.h"
#include "app/window/controls/ListControl.h"
#include "app/window/controls/MenuItem.h"
#include "app/window/controls/OptionButton.h"
#include "app/window/controls/PushButton.h"
#include "app/window/controls/ScrollBar.h"
#include "app/window/controls/TextBox.h"
#include "sequencer/Channel.h"
#include "sequencer/PatternSlot.h"

namespace ry {

class AudioEngine;
class Voice;
class SoundDevice;

inline constexpr int kKitSize = 21;
inline constexpr int kPads = 16;

namespace detail {
template <class T, std::size_t... I>
std::array<T, sizeof...(I)> makeControls(const char* name, std::index_sequence<I...>) {
  return {{T(name, static_cast<int>(I))...}};
}
}  // namespace detail

template <class T, std::size_t N>
std::array<T, N> controlArray(const char* name) {
  return detail::makeControls<T>(name, std::make_index_sequence<N>{});
}

class Edit {
 public:
  // tx and ty: the screen's horizontal and vertical twips per pixel.
  Edit(Platform& platform, AudioEngine& audio, double tx = 15.0, double ty = 15.0);
  ~Edit();
  Edit(const Edit&) = delete;
  Edit& operator=(const Edit&) = delete;

  Platform& platform;
  AudioEngine& audio;
  const double tx;
  const double ty;

  // ---- Controls -------------------------------------------------------------------------------
  std::string windowCaption = "Rytmora";
  static constexpr int kClientWidth = 12540;
  static constexpr int kClientHeight = 6645;

  Label soundsTitle{"soundsTitle"};
  Label percussionSetLabel{"percussionSetLabel"};
  std::array<Label, 22> rulerLabel = controlArray<Label, 22>("rulerLabel");
  Label stepNumberLabel{"stepNumberLabel"};
  Label rulerStrip{"rulerStrip"};
  std::array<ComboBox, kChannels> soundChooser = controlArray<ComboBox, kChannels>("soundChooser");
  std::array<CheckBox, kChannels> channelSwitch =
      controlArray<CheckBox, kChannels>("channelSwitch");
  Canvas gridPanel{"gridPanel"};
  std::array<Canvas, kChannels> gridRow = controlArray<Canvas, kChannels>("gridRow");
  Line stepCursor{"stepCursor"};
  std::array<Line, kChannels> rowSeparator = controlArray<Line, kChannels>("rowSeparator");
  Label volumeTitle{"volumeTitle", 0};
  Label panTitle{"panTitle", 0};
  std::array<Label, 2> pitchTitle = controlArray<Label, 2>("pitchTitle");
  Label soundControlTitle{"soundControlTitle"};
  std::array<ScrollBar, kChannels> volumeSlider =
      controlArray<ScrollBar, kChannels>("volumeSlider");
  std::array<ScrollBar, kChannels> panSlider = controlArray<ScrollBar, kChannels>("panSlider");
  std::array<ScrollBar, kChannels> pitchSlider = controlArray<ScrollBar, kChannels>("pitchSlider");
  std::array<PushButton, kChannels> resetButton =
      controlArray<PushButton, kChannels>("resetButton");
  Label bpmTitle{"bpmTitle"};
  Label bpmDisplay{"bpmDisplay"};
  ScrollBar tempoSlider{"tempoSlider"};
  Label playModeFrame{"playModeFrame"};
  std::array<OptionButton, 2> playModeOption = controlArray<OptionButton, 2>("playModeOption");
  std::vector<OptionButton*> playModeGroup;
  ComboBox deviceChooser{"deviceChooser"};
  Label slotTitle{"slotTitle"};
  Label currentSlotLabel{"currentSlotLabel"};
  PushButton clearGridButton{"clearGridButton"};
  PushButton clearPatternButton{"clearPatternButton"};
  PushButton storeButton{"storeButton"};
  PushButton playButton{"playButton"};
  std::array<PushButton, kSlots> slotButton = controlArray<PushButton, kSlots>("slotButton");
  Label patternNameTitle{"patternNameTitle"};
  TextBox patternNameBox{"patternNameBox"};
  Label fileNameLabel{"fileNameLabel"};
  PushButton addButton{"addButton"};
  PushButton clearSongListButton{"clearSongListButton"};
  PushButton recordButton{"recordButton"};
  PushButton stopRecordingButton{"stopRecordingButton"};
  Label songListTitle{"songListTitle"};
  ListBox songList{"songList"};
  std::array<PushButton, kPads> padButton = controlArray<PushButton, kPads>("padButton");
  std::array<Label, kPads> padLabel = controlArray<Label, kPads>("padLabel");
  Shape windowFrame{"windowFrame"};
  // The output's peak and clips, shown while the clock runs (MasterLevel).
  Label outputMeter{"outputMeter"};
  // The offer to recover the last session, over the pad labels while it shows (SessionRecovery).
  Label recoveryOfferLabel{"recoveryOfferLabel"};
  PushButton recoveryOfferButton{"recoveryOfferButton"};
  PushButton recoveryDismissButton{"recoveryDismissButton"};
  // While the sound output is lost: what went, over the left of the pad labels (OutputNotice).
  Label outputNoticeLabel{"outputNoticeLabel"};
  HiResTimer stepTimer;

  // Menus. padSoundMenu never shows in the menu bar; it opens as a pop-up over the pads.
  MenuItem fileMenu{"fileMenu", "File"};
  MenuItem initializeItem{"initializeItem", "Initialize..."};
  MenuItem separatorAfterInitialize{"separatorAfterInitialize", "-"};
  MenuItem openPatternItem{"openPatternItem", "Open Pattern"};
  MenuItem openSongItem{"openSongItem", "Open Song"};
  MenuItem openRecentMenu{"openRecentMenu", "Open Recent"};  // its items: RecentFiles
  MenuItem savePatternItem{"savePatternItem", "Save Pattern As..."};
  MenuItem saveSongItem{"saveSongItem", "Save Song As..."};
  MenuItem openProjectItem{"openProjectItem", "Open Project..."};
  MenuItem saveProjectItem{"saveProjectItem", "Save Project As..."};
  MenuItem separatorBeforeWave{"separatorBeforeWave", "-"};
  MenuItem saveWaveItem{"saveWaveItem", "Save Wave As..."};
  MenuItem renderPatternItem{"renderPatternItem", "Render Pattern..."};
  MenuItem exportMixItem{"exportMixItem", "Export Mix..."};
  MenuItem exportMidiItem{"exportMidiItem", "Export MIDI..."};
  MenuItem recoverItem{"recoverItem", "Recover Last Session"};
  MenuItem separatorBeforeExit{"separatorBeforeExit", "-"};
  MenuItem exitItem{"exitItem", "Exit"};
  MenuItem editMenu{"editMenu", "Edit"};
  MenuItem undoItem{"undoItem", "Undo"};
  MenuItem redoItem{"redoItem", "Redo"};
  MenuItem separatorAfterRedo{"separatorAfterRedo", "-"};
  MenuItem storeCurrentSlotItem{"storeCurrentSlotItem", "Store into Current Slot"};
  // The row and pattern tools (PatternTools), a submenu of Edit.
  MenuItem patternMenu{"patternMenu", "Pattern"};
  MenuItem fillEvery2Item{"fillEvery2Item", "Fill Every 2 Steps"};
  MenuItem fillEvery4Item{"fillEvery4Item", "Fill Every 4 Steps"};
  MenuItem fillEvery8Item{"fillEvery8Item", "Fill Every 8 Steps"};
  MenuItem shiftRowLeftItem{"shiftRowLeftItem", "Shift Row Left"};
  MenuItem shiftRowRightItem{"shiftRowRightItem", "Shift Row Right"};
  MenuItem reverseRowItem{"reverseRowItem", "Reverse Row"};
  MenuItem clearRowItem{"clearRowItem", "Clear Row"};
  MenuItem separatorBeforeCopy{"separatorBeforeCopy", "-"};
  MenuItem copyRowItem{"copyRowItem", "Copy Row"};
  MenuItem pasteRowItem{"pasteRowItem", "Paste Row"};
  MenuItem copyPatternItem{"copyPatternItem", "Copy Pattern"};
  MenuItem pastePatternItem{"pastePatternItem", "Paste Pattern"};
  MenuItem separatorBeforeTempo{"separatorBeforeTempo", "-"};
  MenuItem tempoItem{"tempoItem", "Tempo..."};
  MenuItem tapTempoItem{"tapTempoItem", "Tap Tempo"};
  MenuItem grooveItem{"grooveItem", "Groove..."};
  MenuItem separatorBeforeOutput{"separatorBeforeOutput", "-"};
  MenuItem previewSoundsItem{"previewSoundsItem", "Preview sounds"};
  MenuItem masterLevelItem{"masterLevelItem", "Master Level..."};
  MenuItem limiterItem{"limiterItem", "Limiter"};
  MenuItem audioMidiItem{"audioMidiItem", "Audio & MIDI..."};
  MenuItem kitMenu{"kitMenu", "Kit"};
  MenuItem loadKitItem{"loadKitItem", "Load Kit..."};
  MenuItem installedKitsItem{"installedKitsItem", "Installed Kits"};
  MenuItem replaceSoundItem{"replaceSoundItem", "Replace Sound..."};
  MenuItem saveKitItem{"saveKitItem", "Save Kit As..."};
  MenuItem separatorBeforeBuiltInKit{"separatorBeforeBuiltInKit", "-"};
  MenuItem builtInKitItem{"builtInKitItem", "Built-in Kit"};
  MenuItem padSoundMenu{"padSoundMenu", "Instr"};
  std::vector<std::unique_ptr<MenuItem>> padSoundItems;
  MenuItem helpMenu{"helpMenu", "Help"};
  MenuItem gettingStartedItem{"gettingStartedItem", "Getting Started"};
  MenuItem keyboardShortcutsItem{"keyboardShortcutsItem", "Keyboard Shortcuts"};
  MenuItem aboutItem{"aboutItem", "About Rytmora"};

  // The menus of the menu bar, left to right.
  std::vector<MenuItem*> menuBarMenus() { return {&fileMenu, &editMenu, &kitMenu, &helpMenu}; }

  // Every control, for the view to build its widgets from.
  std::vector<Control*> controls();

  // ---- Editor state ---------------------------------------------------------------------------
  std::array<Channel, kChannels> channels{};
  std::string wavesPath;
  std::int32_t stepWidth = 150;
  std::int16_t clickX = 0;
  std::int16_t clickStep = 0;

  std::int16_t stepTicks = 250;
  std::int32_t tickCount = 0;
  std::int32_t stepIndex = 0;
  std::int16_t songPosition = 0;
  std::int16_t recording = kFalse;

  std::array<PatternSlot, kSlots> patternSlots{};
  // The groove of the editor's pattern and of each slot's, kept beside the records, whose layout
  // is the song file's (GrooveCommands).
  Groove editorGroove;
  std::array<Groove, kSlots> slotGrooves{};
  std::int16_t currentSlot = 0;
  std::string currentSlotCaption;

  std::int16_t currentPad = 0;
  std::array<std::int16_t, kKitSize> padMap{};
  std::array<std::string, kKitSize> shortNames;

  std::string lastFileName;
  std::vector<std::string> deviceNames;  // the output-device enumeration

  std::array<std::shared_ptr<Voice>, kChannels> channelVoices;
  std::array<std::shared_ptr<Voice>, kKitSize> padVoices;
  std::shared_ptr<Voice> renderVoice;

  // ---- Subsystems -----------------------------------------------------------------------------
  StepGrid grid{*this};
  StepClock clock{*this};
  PatternBank bank{*this};
  ChannelSounds sounds{*this};
  DrumPads pads{*this};
  FileCommands files{*this};
  RenderCommand render{*this};
  ExportCommand exporter{*this};
  WaveRecorder recorder{*this};
  WaveToolCommands tools{*this};
  Shell shell{*this};
  UndoHistory history{*this};
  SessionRecovery recovery{*this};
  HelpCommands help{*this};
  BeatPublisher beat{*this};
  TempoCommands tempo{*this};
  RecentFiles recent{*this};
  SoundPreview preview{*this};
  MasterLevel master{*this};
  GridCursor gridCursor{*this};
  PatternTools patternTools{*this};
  OutputNotice outputNotice{*this};
  GrooveCommands grooves{*this};
  MidiControl midi{*this};
  KitCommands kits{*this};
  InstalledKits installedKits{*this};
  ProjectCommands projects{*this};

  // ---- Window drawing shared by several subsystems ---------------------------------------------
  // Clears row c, dots included, and draws its step lines; changes no record.
  void drawEmptyRow(int c);
  // The red disc of a set step on row c at x, or the background disc that covers it.
  void drawStepDot(int c, int x, Colour colour);

  // Lays out the grid rows from the screen's twips per pixel (run once by startup).
  void layoutRow(int c);
  void layoutGridHeight();

  // Wires a kit item of the pad menu (the items are created at startup).
  void wirePadSoundItem(MenuItem& item);

  // The Edit menu's captions name the steps undo and redo would take.
  void showUndoSteps();
  // What depends on which channels are on and which slot is current: the hints in the tooltips
  // of Play, Store and the rows, and whether "Store into Current Slot" can be chosen.
  void showCommandStates();

 private:
  void setUpControls();
  void setUpPatternMenu();
  void wireEvents();  // EventTable.cpp
};

}  // namespace ry
