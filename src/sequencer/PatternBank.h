// The sixteen pattern slots and the song list: store and recall through the slot buttons, the
// song list's buttons, its click and Delete key, the play mode and the pattern name.
#pragma once

#include <string>

namespace ry {

class Edit;

class PatternBank {
 public:
  explicit PatternBank(Edit& edit) : e_(edit) {}

  void SlotPress(int s);
  void Recall(int s);
  void Store(int s);
  void StoreArm();      // "Store ---->"
  void ClearPattern();  // "Clear Pattern"
  void Add();           // "Add ---->"
  void ClearList();     // "Clear List"
  void ListClick();
  void ListKeyDown(int keyCode);
  void ModeClick(int i);
  void NameChanged();  // PattText key down and lost focus

  // The song list entry for slot s: its index as three digits, tab, "Pattern: ", tab, caption.
  static std::string EntryText(int s, const std::string& caption);
  // The slot named by an entry's first three characters, or -1 when they name none.
  static int SlotOfEntry(const std::string& entry);

 private:
  Edit& e_;
};

}  // namespace ry
