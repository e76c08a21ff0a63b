// The window's controls with their places (twips), texts, colours and initial state, and the
// drawing of a grid row.
#include "app/Edit.h"

#include <cmath>

#include "sound/AudioOutput.h"

namespace ry {

namespace {
// Sets place, caption, border, centring and background together; back defaults to the window
// colour.
void labelLook(Label& l, const char* text, int x, int y, int w, int h, bool bordered, bool centred,
               Colour back = kWindowColour) {
  l.setPlace(x, y, w, h);
  l.setCaption(text);
  l.bordered = bordered;
  l.centred = centred;
  l.setBackColor(back);
}
// Buttons start enabled unless told otherwise, so Store, Play and Stop Rec start disabled.
void button(PushButton& b, const char* text, int x, int y, int w, int h, bool enabled = true) {
  b.setPlace(x, y, w, h);
  b.setCaption(text);
  b.setEnabled(enabled);
}
void transparentLabel(Label& l, const char* text, int x, int y, int w, int h, bool bordered = false,
                      bool centred = false) {
  labelLook(l, text, x, y, w, h, bordered, centred);
  l.transparent = true;
}
}  // namespace

// All controls get their places and initial values in setUpControls before wireEvents connects any
// handler.
Edit::Edit(Platform& p, AudioEngine& a, double tx_, double ty_)
    : platform(p), audio(a), tx(tx_), ty(ty_) {
  setUpControls();
  wireEvents();
}

// Drops the tick callback before disabling the timer, so the timer keeps no callback into this
// window while its members are destroyed.
Edit::~Edit() {
  Hitime1.onTick = nullptr;
  Hitime1.setEnabled(false);
}

void Edit::setUpControls() {
  labelLook(Label10, "Sounds", 270, 150, 2025, 255, true, true);
  labelLook(ChangeDefaultPath, "Percussion Set", 270, 480, 2025, 255, true, true, kPaleCyan);
  labelLook(Label4[9], "T", 2430, 480, 255, 255, true, true, kPaleCyan);
  labelLook(Label1, " ", 2430, 150, 255, 255, true, true);
  labelLook(Label11, " ", 2820, 150, 4905, 255, true, false, kPaleYellow);
  // Bar numbers over the grid take Label4 0 to 3; the first is 585 wide, the rest 375.
  const int barX[] = {2820, 4080, 5265, 6480};
  const char* barText[] = {" 1", "2", "3", "4"};
  for (int i = 0; i < 4; ++i) {
    transparentLabel(Label4[i], barText[i], barX[i], 180, i == 0 ? 585 : 375, 195);
  }
  const int beatX[] = {2850, 3150, 3476, 3774, 4072, 4370, 4668, 4966,
                       5264, 5562, 5860, 6158, 6456, 6754, 7052, 7350};
  // Beat numbers 1 to 4 repeat across 16 labels; the indices skip 8 (hidden below) and 9 (the "T"
  // label), so all 22 labels are used. E.g. i = 5 gives Label4(11), text "2", at x 4370.
  const int beatIndex[] = {4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
  for (int i = 0; i < 16; ++i) {
    const std::string text = std::to_string(i % 4 + 1);
    labelLook(Label4[beatIndex[i]], text.c_str(), beatX[i], 480, 195, 255, true, true, kPaleYellow);
  }
  Label4[8].setVisible(false);  // the window has no Label4(8)

  for (int c = 0; c < kChannels; ++c) {
    // The combo's top of 0 is provisional; LayoutRow later sets it from the row's place.
    Combo1[c].setPlace(270, 0, 2055, 315);
    Combo1[c].sorted = true;
    Check1[c].setPlace(2460, 0, 255, 255);
    Check1[c].setEnabled(false);
    Picture2[c].setParent(&Picture1);
    Picture2[c].setBackColor(kLightGrey);
    Picture2[c].setFillColor(kLightGrey);
    Line1[c].setParent(&Picture1);
    Line1[c].setForeColor(kWhite);

    const int rowY[] = {840, 1110, 1395, 1665, 1935, 2205, 2490, 2760};
    // Each reset button sits 30 twips below its row's sliders, e.g. 870 against 840 for channel 0.
    const int resetY[] = {870, 1140, 1425, 1695, 1965, 2235, 2520, 2790};
    SldVolume[c].setPlace(7860, rowY[c], 1065, 225);
    // Volume runs -3000 to 0, pan -10000 to 10000 and pitch 100 to 10000, with pitch starting at
    // 7500.
    SldVolume[c].setRange(-3000, 0, 5);
    SldVolume[c].setValue(0);
    SldPan[c].setPlace(9180, rowY[c], 1065, 225);
    SldPan[c].setRange(-10000, 10000, 5);
    SldPan[c].setValue(0);
    SldFrequency[c].setPlace(10500, rowY[c], 1065, 225);
    SldFrequency[c].setRange(100, 10000, 50);
    SldFrequency[c].setValue(7500);
    ResetPitch[c].setPlace(11850, resetY[c], 200, 200);
  }
  // The grid's height starts at 0; LayoutGridHeight sets it once the rows are laid out.
  Picture1.setPlace(2850, 855, 4890, 0);
  Picture1.setBackColor(kMidGrey);
  Curs.setParent(&Picture1);
  Curs.setEnds(0, 0, 0, 2280);
  Curs.setForeColor(kDarkBlue);
  Curs.borderWidth = 2;

  labelLook(LblVolume, "Volume", 7860, 480, 1065, 255, true, true, kPaleCyan);
  labelLook(LblPan, "Pan", 9090, 480, 1215, 255, true, true, kPaleCyan);
  labelLook(LblFrequency[0], "Pitch", 10470, 480, 1095, 255, true, true, kPaleCyan);
  labelLook(LblFrequency[1], "Reset", 11640, 480, 615, 255, true, true, kPaleCyan);
  labelLook(Label9, "Sound Control", 7860, 150, 4425, 255, true, true);

  transparentLabel(Label2, "BPM", 330, 3720, 615, 255);
  labelLook(Label3, "", 270, 3690, 2235, 255, true, true);
  HScroll2.setPlace(240, 3390, 2265, 248);
  HScroll2.setRange(-400, 350, 10);
  transparentLabel(Label6, "Play Mode", 270, 4200, 2235, 615, true);
  Mode[0].setPlace(360, 4470, 885, 255);
  Mode[0].setCaption("Pattern");
  Mode[1].setPlace(1350, 4470, 975, 255);
  Mode[1].setCaption("Song");
  // Both option buttons join one group, and Mode(0) is set, so Pattern is chosen at start.
  ModeGroup = {&Mode[0], &Mode[1]};
  for (auto& m : Mode) m.joinGroup(&ModeGroup);
  Mode[0].setValue(true);
  cmbDevices.setPlace(270, 5070, 2295, 315);
  cmbDevices.setCaption("Combo2");
  cmbDevices.editable = true;

  transparentLabel(Label7, "Pattern:", 2850, 3330, 615, 255);
  transparentLabel(LabPat, " ", 3510, 3240, 435, 255, true, true);
  button(ClearGridBut, "Clear Grid", 4470, 3150, 1305, 375);
  button(Command2, "Clear Pattern", 5850, 3150, 1425, 375);
  button(StoreBut, "Store ---->", 2850, 3600, 1095, 375, false);
  button(PlayCommand, "Play", 2850, 4050, 1095, 375, false);
  const int slotX[] = {4020, 4491, 4962, 5433, 5904, 6375, 6846, 7320};
  for (int s = 0; s < kSlots; ++s) {
    // The slot buttons use eight columns; slots 0 to 7 sit at y 3600 and later ones at 4050, so
    // slot 10 is at x 4962, y 4050.
    PatBut[s].setPlace(slotX[s % 8], s < 8 ? 3600 : 4050, 435, 375);
    PatBut[s].coloured = true;
    PatBut[s].setBackColor(kWhite);
    PatBut[s].setEnabled(false);
  }
  transparentLabel(Label12, "Pattern name:", 2850, 4560, 1065, 255);
  PattText.setPlace(4020, 4560, 3735, 285);
  PattText.setEnabled(false);
  PattText.setBackColor(kWhite);
  transparentLabel(Label5, "", 2850, 5100, 6105, 255, true, true);
  button(AddBut, "Add ---->", 7890, 3060, 1065, 375);
  button(Command1, "Clear List", 7890, 3530, 1065, 375);
  button(RecBut, "Rec Wave", 7890, 4000, 1065, 375);
  RecBut.coloured = true;
  RecBut.setBackColor(kWhite);
  button(StopRec, "Stop Rec", 7890, 4470, 1065, 375, false);
  StopRec.coloured = true;
  transparentLabel(Label8, "Pattern List", 9120, 3060, 3105, 255, true, true);
  List1.setPlace(9120, 3360, 3105, 2010);
  List1.setBackColor(kWhite);
  for (int p = 0; p < kPads; ++p) {
    // The pads are spaced 768 twips apart with their labels beneath, so pad 3 starts at x 2454.
    DrumPad[p].setPlace(150 + 768 * p, 5520, 720, 600);
    DrumPad[p].setCaption("Pad");
    labelLook(LaPad[p], "", 150 + 768 * p, 6210, 705, 225, true, true, kPaleYellow);
    LaPad[p].regularFont = true;
  }
  Shape1.setPlace(60, 30, 12405, 6525);

  for (auto* item : {&NewFile, &seqqq, &FileOpen, &FileOpenSong, &FileSaveAs, &FileSaveSong,
                     &FileSep1, &FileSaveWav, &RenderWave, &aaaaa, &FileExit}) {
    FileMenu.add(item);
  }
  DrumInstr.visible = false;
  // The pad menu gets one kit item here; DrumInstr stays out of the menu bar.
  Drumx.push_back(std::make_unique<MenuItem>("Drumx", "Drum Inst.", 0));
  DrumInstr.add(Drumx[0].get());
}

std::vector<Control*> Edit::controls() {
  std::vector<Control*> all;
  // The requires test tells control arrays (which have size) from single controls, so each array
  // adds every element. The comma-separated calls run left to right, so the list keeps this order.
  // ModeGroup, Hitime1 and the menus are not in it.
  auto add = [&all](auto& arrayOrControl) {
    if constexpr (requires { arrayOrControl.size(); }) {
      for (auto& c : arrayOrControl) all.push_back(&c);
    } else {
      all.push_back(&arrayOrControl);
    }
  };
  add(Shape1), add(Label10), add(ChangeDefaultPath), add(Label4), add(Label1), add(Label11);
  add(Combo1), add(Check1), add(Picture1), add(Picture2), add(Line1), add(Curs);
  add(LblVolume), add(LblPan), add(LblFrequency), add(Label9), add(SldVolume), add(SldPan);
  add(SldFrequency), add(ResetPitch), add(Label6), add(Label2), add(Label3), add(HScroll2);
  add(Mode), add(cmbDevices), add(Label7), add(LabPat), add(ClearGridBut), add(Command2);
  add(StoreBut), add(PlayCommand), add(PatBut), add(Label12), add(PattText), add(Label5);
  add(AddBut), add(Command1), add(RecBut), add(StopRec), add(Label8), add(List1), add(DrumPad);
  add(LaPad);
  return all;
}

void Edit::LayoutRow(int c) {
  // Each row starts 3 pixels (in twips) below the previous row's line, so rows must be laid out in
  // order from 0. At tx = ty = 15, row 0 spans 0 to 210 with its line at 225, and row 1 starts at
  // 270 with its line at 495.
  const int top = c == 0 ? 0 : Line1[c - 1].y1() + static_cast<int>(std::lround(3 * ty));
  const int height = static_cast<int>(std::lround(14 * ty));
  const int width = static_cast<int>(std::lround(320 * tx));
  Picture2[c].setPlace(0, top, width, height);
  // Picture2 is a child of Picture1, so its top is relative to Picture1, while the combo and check
  // box need window coordinates.
  Combo1[c].setTop(Picture1.top() + top);
  Check1[c].setTop(Combo1[c].top() + 20);
  const int y = top + height + static_cast<int>(std::lround(ty));
  // Every line spans row 0's width, since all rows share one width.
  Line1[c].setEnds(0, y, Picture2[0].width(), y);
  DrawEmptyGrid(c);
}

void Edit::LayoutGridHeight() {
  // Needs every row laid out first; it ends 30 twips below the last row's line.
  Picture1.setHeight(Line1[kChannels - 1].y1() + 30);
}

void Edit::DrawEmptyGrid(int c) {
  Canvas& row = Picture2[c];
  row.clear();
  // Guards the loop below, which would never end with a zero or negative step width.
  if (StepWidth <= 0) return;
  for (int x = StepWidth; x <= row.width(); x += StepWidth) {
    // Every eighth line is darker; with a step width of 150 and a row width of 4800, the dark
    // lines fall at 1200, 2400, 3600 and 4800.
    const Colour grey = x % (8 * StepWidth) == 0 ? 0x202020 : 0x808080;
    row.line(x, 0, x, row.height(), grey);
  }
}

void Edit::DrawStepDot(int c, int x, Colour colour) {
  Canvas& row = Picture2[c];
  row.setFillColor(colour);
  // The disc is centred on the row's height with a radius of 4 pixels in twips, 60 at tx = 15.
  row.circle(x, row.height() / 2, static_cast<int>(std::lround(4 * tx)), colour);
}

}  // namespace ry
