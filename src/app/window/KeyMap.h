// What a key means to the window, decided without any toolkit: Play/Stop, the two rows of pad
// keys, and the shortcuts of the menu items. The view only says which key came, with which
// modifiers, and what kind of control has the focus; the decision and the action are here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ry {

class Edit;
class Control;

// Modifier bits, as the mouse events number them: shift 1, ctrl 2, alt 4; and the desktop's
// own key (Super, Windows) 8.
inline constexpr int kShiftModifier = 1;
inline constexpr int kCtrlModifier = 2;
inline constexpr int kAltModifier = 4;
inline constexpr int kMetaModifier = 8;

// Key codes are virtual-key codes: letters and digits are their upper-case characters.
inline constexpr int kSpaceKey = 32;
inline constexpr int kReturnKey = 13;  // Return and the keypad's Enter
inline constexpr int kMediaPlayPauseKey = 179;

// What the focused control does with keys of its own.
enum class FocusKind {
  Free,        // nothing focused, the grid, a slider, the window: takes neither Space nor letters
  TakesSpace,  // a button, check box, option button, chooser or list: Enter presses it
  TakesText,   // a text field: every printable key types into it
};

// The kind of focus a control gives; nullptr (no control focused) is Free.
FocusKind focusKindOf(const Control* control);

struct KeyStroke {
  int key = 0;
  int modifiers = 0;
  bool autoRepeat = false;
};

struct KeyAction {
  enum Kind {
    PassOn,    // the focused control handles the key as it would anyway
    Swallow,   // the key is ours but does nothing now (an auto-repeat of a pad or Play key)
    PlayStop,  // as a click on Play/Stop
    Pad,       // as a click on pad `pad`
    Press,     // as a click on the focused button, box or option
  };
  Kind kind = PassOn;
  int pad = -1;
};

KeyAction keyAction(const KeyStroke& stroke, FocusKind focus);

// The keys that open a focused control's menu as a right press would: the Menu key and
// Shift+F10.
inline constexpr int kMenuKey = 93;
inline constexpr int kF10Key = 121;
bool opensContextMenu(const KeyStroke& stroke);

// Tells a held key's repeats from new presses. X reports a repeat as a release and a press
// stamped with the same time; the toolkit marks the pair as a repeat only when both are queued
// together, which a busy program does not always see. A press at the very time of the same key's
// release is a repeat whatever the toolkit says.
class AutoRepeatFilter {
 public:
  // True when the press repeats a key held down.
  bool press(int key, unsigned long time, bool reportedRepeat);
  void release(int key, unsigned long time, bool reportedRepeat);

 private:
  bool released_ = false;
  int releasedKey_ = 0;
  unsigned long releasedAt_ = 0;
};

// Runs what a key means in the window and says what that was; anything but PassOn means the key
// was taken, and the focused control must not see it as well.
KeyAction pressKey(Edit& edit, const KeyStroke& stroke, FocusKind focus);

// The pads' keys: 1 to 8 play pads 1 to 8, Q to I (the row below) pads 9 to 16.
int padOfKey(int key);  // -1 for a key that plays no pad
int keyOfPad(int pad);

// A menu item's shortcut by its caption, in the portable form "Ctrl+Shift+O", or "" for none.
// The table is keyed by caption, so an item gets its keys as soon as a menu holds it.
std::string_view menuShortcut(std::string_view caption);

// The menu bar's menus open with Alt and the first letter of their caption.
std::string menuMnemonicKeys(std::string_view caption);

struct ShortcutRow {
  std::string keys;
  std::string action;
};

// Every key the window knows, for the "Keyboard Shortcuts" listing: Play/Stop, the pads, the
// menus and the shortcuts of the items the menus hold now.
std::vector<ShortcutRow> keyboardShortcuts(Edit& edit);

}  // namespace ry
