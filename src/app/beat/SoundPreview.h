// Edit > "Preview sounds": while it is on, the kit sound the user points at or picks in a
// channel's chooser plays once through its pad voice, so a sound can be heard before it is
// chosen. Only the user's own moves preview: a chooser set by the program (startup, a recall, a
// file) stays silent. The choice is kept in the per-user settings.
#pragma once

namespace ry {

class Edit;

class SoundPreview {
 public:
  explicit SoundPreview(Edit& edit) : e_(edit) {}

  // Reads the setting; on unless the user turned it off.
  void load();
  bool on() const { return on_; }
  void setOn(bool on);
  void toggle() { setOn(!on_); }

  // The user points at or picks kit sound k in a chooser.
  void preview(int k);

 private:
  Edit& e_;
  bool on_ = true;
};

}  // namespace ry
