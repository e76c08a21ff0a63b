// The sixteen drum pads: play a kit sound by hand; a right press opens the kit menu that
// reassigns the pad.
#pragma once

namespace ry {

class Edit;

class DrumPads {
 public:
  explicit DrumPads(Edit& edit) : e_(edit) {}

  void mouseDown(int p, int button);
  // The pad's sound menu, as its right press opens it (the Menu key or Shift+F10 on the pad).
  void openSoundMenu(int p);
  void click(int p);
  void padSoundItemClick(int k);  // padSoundItems(k)

  // Sets padMap entry p and, for a pad, its label.
  void setPadSound(int p, int k);
  // Relabels pads 0..15 from the map (after a pattern file replaced it).
  void relabelPads();

 private:
  Edit& e_;
};

}  // namespace ry
