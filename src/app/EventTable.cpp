// The one place where each control event is wired to its handler, row for row like the
// window's event table, so that every cascade can be followed from here.
#include "app/Edit.h"

namespace ry {

void Edit::wireEvents() {
  // Window unload and "Exit"; "Initialize...".
  FileExit.onClick = [this] { shell.Exit(); };
  NewFile.onClick = [this] { shell.Initialize(); };

  // The step grid.
  for (int c = 0; c < kChannels; ++c) {
    Picture2[c].onMouseDown = [this, c](int, int, double x, double) { grid.MouseDown(c, x); };
    Picture2[c].onClick = [this, c] { grid.Click(c); };
    Picture2[c].onMouseMove = [this, c](int, int, double x, double) { grid.MouseMove(c, x); };
    Check1[c].onClick = [this, c] { grid.UpdateActive(c); };
  }
  ClearGridBut.onClick = [this] { grid.ClearGrid(); };

  // The transport.
  PlayCommand.onClick = [this] { clock.PlayStop(); };
  Hitime1.onTick = [this](HiResTimer::TimePoint ideal) { clock.Tick(ideal); };
  HScroll2.onChange = [this] { clock.ChangeFrequency(); };
  HScroll2.onScroll = [this] { clock.ChangeFrequency(); };

  // The pattern bank and song list.
  for (int s = 0; s < kSlots; ++s) PatBut[s].onClick = [this, s] { bank.SlotPress(s); };
  StoreBut.onClick = [this] { bank.StoreArm(); };
  Command2.onClick = [this] { bank.ClearPattern(); };
  AddBut.onClick = [this] { bank.Add(); };
  Command1.onClick = [this] { bank.ClearList(); };
  List1.onClick = [this] { bank.ListClick(); };
  List1.onKeyDown = [this](int key) { bank.ListKeyDown(key); };
  for (int i = 0; i < 2; ++i) Mode[i].onClick = [this, i] { bank.ModeClick(i); };
  PattText.onKeyDown = [this](int) { bank.NameChanged(); };
  PattText.onLostFocus = [this] { bank.NameChanged(); };

  // Channel sounds.
  for (int i = 0; i < kChannels; ++i) {
    Combo1[i].onClick = [this, i] { sounds.ChooserClick(i); };
    SldVolume[i].onChange = SldVolume[i].onScroll = [this, i] { sounds.VolumeChange(i); };
    SldPan[i].onChange = SldPan[i].onScroll = [this, i] { sounds.PanChange(i); };
    SldFrequency[i].onChange = SldFrequency[i].onScroll = [this, i] { sounds.FrequencyChange(i); };
    ResetPitch[i].onClick = [this, i] { sounds.Reset(i); };
  }

  // Drum pads; the menu items 1..20 are created at startup, which wires them with WireDrumx.
  for (int p = 0; p < kPads; ++p) {
    DrumPad[p].onClick = [this, p] { pads.Click(p); };
    DrumPad[p].onMouseDown = [this, p](int button, int, int, int) { pads.MouseDown(p, button); };
  }
  WireDrumx(*Drumx[0]);

  // Files.
  FileOpen.onClick = [this] { files.OpenPattern(); };
  FileSaveAs.onClick = [this] { files.SavePatternAs(); };
  FileOpenSong.onClick = [this] { files.OpenSong(); };
  FileSaveSong.onClick = [this] { files.SaveSongAs(); };

  // Export.
  RenderWave.onClick = [this] { render.Render(); };
  RecBut.onClick = [this] { recorder.RecWave(); };
  StopRec.onClick = [this] { recorder.StopRecording(); };
  FileSaveWav.onClick = [this] { recorder.SaveWaveAs(); };

  // The hidden wave tools.
  Label1.onDblClick = [this] { tools.RepairChunks(); };
  Label9.onDblClick = [this] { tools.StereoTestMix(); };
}

void Edit::WireDrumx(MenuItem& item) {
  const int k = item.index();
  item.onClick = [this, k] { pads.MenuItemClick(k); };
}

}  // namespace ry
