// The sixteen pattern slots and the song list: store and recall through the slot buttons, the
// song list's buttons, its click and Delete key, the play mode and the pattern name.
#pragma once

#include <string>

namespace ry {

class Edit;

class PatternBank {
 public:
  explicit PatternBank(Edit& edit) : e_(edit) {}

  void slotPress(int s);
  void recall(int s);
  void store(int s);
  void armStore();       // "Store ---->"
  void clearPattern();   // "Clear Pattern"
  void addToSongList();  // "Add ---->"
  void clearSongList();  // "Clear List"
  void songListClick();
  void songListKeyDown(int keyCode);
  void playModeClick(int i);
  void patternNameChanged();  // patternNameBox key down and lost focus

  // The song list entry for slot s: its index as three digits, tab, "Pattern: ", tab, caption.
  static std::string songEntryText(int s, const std::string& caption);
  // The slot named by an entry's first three characters, or -1 when they name none.
  static int slotOfSongEntry(const std::string& entry);

 private:
  Edit& e_;
};

}  // namespace ry
