// The window Edit: every control of the one window as a named member (indexed arrays where the
// window has them), the editor state, and the subsystems that act on them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/HiResTimer.h"
#include "app/Platform.h"
#include "app/Shell.h"
#include "app/controls/Canvas.h"
#include "app/controls/CheckBox.h"
#include "app/controls/Label.h"
#include "app/controls/Line.h"
#include "app/controls/ListControl.h"
#include "app/controls/MenuItem.h"
#include "app/controls/OptionButton.h"
#include "app/controls/PushButton.h"
#include "app/controls/ScrollBar.h"
#include "app/controls/TextBox.h"
#include "export/RenderCommand.h"
#include "export/WaveRecorder.h"
#include "files/FileCommands.h"
#include "sequencer/Channel.h"
#include "sequencer/PatternBank.h"
#include "sequencer/PatternSlot.h"
#include "sequencer/StepClock.h"
#include "sequencer/StepGrid.h"
#include "sound/ChannelSounds.h"
#include "sound/DrumPads.h"
#include "tools/WaveToolCommands.h"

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
  std::string Caption = "Rytmora";
  static constexpr int kClientWidth = 12540;
  static constexpr int kClientHeight = 6645;

  Label Label10{"Label10"};
  Label ChangeDefaultPath{"ChangeDefaultPath"};
  std::array<Label, 22> Label4 = controlArray<Label, 22>("Label4");
  Label Label1{"Label1"};
  Label Label11{"Label11"};
  std::array<ComboBox, kChannels> Combo1 = controlArray<ComboBox, kChannels>("Combo1");
  std::array<CheckBox, kChannels> Check1 = controlArray<CheckBox, kChannels>("Check1");
  Canvas Picture1{"Picture1"};
  std::array<Canvas, kChannels> Picture2 = controlArray<Canvas, kChannels>("Picture2");
  Line Curs{"Curs"};
  std::array<Line, kChannels> Line1 = controlArray<Line, kChannels>("Line1");
  Label LblVolume{"LblVolume", 0};
  Label LblPan{"LblPan", 0};
  std::array<Label, 2> LblFrequency = controlArray<Label, 2>("LblFrequency");
  Label Label9{"Label9"};
  std::array<ScrollBar, kChannels> SldVolume = controlArray<ScrollBar, kChannels>("SldVolume");
  std::array<ScrollBar, kChannels> SldPan = controlArray<ScrollBar, kChannels>("SldPan");
  std::array<ScrollBar, kChannels> SldFrequency =
      controlArray<ScrollBar, kChannels>("SldFrequency");
  std::array<PushButton, kChannels> ResetPitch = controlArray<PushButton, kChannels>("ResetPitch");
  Label Label2{"Label2"};
  Label Label3{"Label3"};
  ScrollBar HScroll2{"HScroll2"};
  Label Label6{"Label6"};
  std::array<OptionButton, 2> Mode = controlArray<OptionButton, 2>("Mode");
  std::vector<OptionButton*> ModeGroup;
  ComboBox cmbDevices{"cmbDevices"};
  Label Label7{"Label7"};
  Label LabPat{"LabPat"};
  PushButton ClearGridBut{"ClearGridBut"};
  PushButton Command2{"Command2"};
  PushButton StoreBut{"StoreBut"};
  PushButton PlayCommand{"PlayCommand"};
  std::array<PushButton, kSlots> PatBut = controlArray<PushButton, kSlots>("PatBut");
  Label Label12{"Label12"};
  TextBox PattText{"PattText"};
  Label Label5{"Label5"};
  PushButton AddBut{"AddBut"};
  PushButton Command1{"Command1"};
  PushButton RecBut{"RecBut"};
  PushButton StopRec{"StopRec"};
  Label Label8{"Label8"};
  ListBox List1{"List1"};
  std::array<PushButton, kPads> DrumPad = controlArray<PushButton, kPads>("DrumPad");
  std::array<Label, kPads> LaPad = controlArray<Label, kPads>("LaPad");
  Shape Shape1{"Shape1"};
  HiResTimer Hitime1;

  // Menus. DrumInstr never shows in the menu bar; it opens as a pop-up over the pads.
  MenuItem FileMenu{"FileMenu", "File"};
  MenuItem NewFile{"NewFile", "Initialize..."};
  MenuItem seqqq{"seqqq", "-"};
  MenuItem FileOpen{"FileOpen", "Open Pattern"};
  MenuItem FileOpenSong{"FileOpenSong", "Open Song"};
  MenuItem FileSaveAs{"FileSaveAs", "Save Pattern As..."};
  MenuItem FileSaveSong{"FileSaveSong", "Save Song As..."};
  MenuItem FileSep1{"FileSep1", "-"};
  MenuItem FileSaveWav{"FileSaveWav", "Save Wave As..."};
  MenuItem RenderWave{"RenderWave", "Render Pattern..."};
  MenuItem aaaaa{"aaaaa", "-"};
  MenuItem FileExit{"FileExit", "Exit"};
  MenuItem DrumInstr{"DrumInstr", "Instr"};
  std::vector<std::unique_ptr<MenuItem>> Drumx;

  // Every control, for the view to build its widgets from.
  std::vector<Control*> controls();

  // ---- Editor state ---------------------------------------------------------------------------
  std::array<Channel, kChannels> Channels{};
  std::string WavesPath;
  std::int32_t StepWidth = 150;
  std::int16_t ClickX = 0;
  std::int16_t ClickStep = 0;

  std::int16_t StepTicks = 250;
  std::int32_t TickCount = 0;
  std::int32_t StepIndex = 0;
  std::int16_t SongPosition = 0;
  std::int16_t Recording = kFalse;

  std::array<PatternSlot, kSlots> PatternSlots{};
  std::int16_t CurrentSlot = 0;
  std::string CurrentSlotCaption;

  std::int16_t CurrentPad = 0;
  std::array<std::int16_t, kKitSize> PadMap{};
  std::array<std::string, kKitSize> ShortNames;

  std::string LastFileName;
  std::vector<std::string> DeviceNames;  // the output-device enumeration

  std::array<std::shared_ptr<Voice>, kChannels> ChannelVoices;
  std::array<std::shared_ptr<Voice>, kKitSize> PadVoices;
  std::shared_ptr<Voice> RenderVoice;

  // ---- Subsystems -----------------------------------------------------------------------------
  StepGrid grid{*this};
  StepClock clock{*this};
  PatternBank bank{*this};
  ChannelSounds sounds{*this};
  DrumPads pads{*this};
  FileCommands files{*this};
  RenderCommand render{*this};
  WaveRecorder recorder{*this};
  WaveToolCommands tools{*this};
  Shell shell{*this};

  // ---- Window drawing shared by several subsystems ---------------------------------------------
  // Clears row c, dots included, and draws its step lines; changes no record.
  void DrawEmptyGrid(int c);
  // The red disc of a set step on row c at x, or the background disc that covers it.
  void DrawStepDot(int c, int x, Colour colour);

  // Lays out the grid rows from the screen's twips per pixel (run once by startup).
  void LayoutRow(int c);
  void LayoutGridHeight();

  // Wires a kit item of the pad menu (the items are created at startup).
  void WireDrumx(MenuItem& item);

 private:
  void setUpControls();
  void wireEvents();  // EventTable.cpp
};

}  // namespace ry
