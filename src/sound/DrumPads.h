// The sixteen drum pads: play a kit sound by hand; a right press opens the kit menu that
// reassigns the pad.
#pragma once

namespace ry {

class Edit;

class DrumPads {
 public:
  explicit DrumPads(Edit& edit) : e_(edit) {}

  void MouseDown(int p, int button);
  void Click(int p);
  void MenuItemClick(int k);  // Drumx(k)

  // Sets PadMap entry p and, for a pad, its label.
  void SetMapEntry(int p, int k);
  // Relabels pads 0..15 from the map (after a pattern file replaced it).
  void RelabelAll();

 private:
  Edit& e_;
};

}  // namespace ry
