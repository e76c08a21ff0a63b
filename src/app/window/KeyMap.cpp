// The window's keys. Space plays and stops wherever the focus is, as in a sound editor, except in
// a text field, which types it; Enter presses a focused button or ticks a focused box, so
// "tick a box, then press Space" plays. Ctrl+Space and the media Play key reach Play/Stop from
// everywhere. Pad keys are plain characters:
// they play while anything but a text field has the focus, and a held key plays once.
#include "app/window/KeyMap.h"

#include <array>

#include "app/window/Edit.h"

namespace ry {

namespace {

constexpr std::array<char, kPads> kPadKeys = {'1', '2', '3', '4', '5', '6', '7', '8',
                                              'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I'};

struct MenuShortcut {
  std::string_view caption;
  std::string_view keys;
};

// "Export Mix..." gets its keys once the File menu holds it.
constexpr MenuShortcut kMenuShortcuts[] = {
    {"Initialize...", "Ctrl+N"},
    {"Open Pattern", "Ctrl+O"},
    {"Open Song", "Ctrl+Shift+O"},
    {"Save Pattern As...", "Ctrl+S"},
    {"Save Song As...", "Ctrl+Shift+S"},
    {"Render Pattern...", "Ctrl+R"},
    {"Export Mix...", "Ctrl+E"},
    {"Exit", "Ctrl+Q"},
    {"Tap Tempo", "Ctrl+T"},
};

constexpr int kCommandModifiers = kCtrlModifier | kAltModifier | kMetaModifier;

// A menu caption without its trailing dots, for the listing.
std::string actionName(std::string_view caption) {
  while (!caption.empty() && caption.back() == '.') caption.remove_suffix(1);
  return std::string(caption);
}

// The keys of a menu's items, and of the items of its submenus.
void listItemKeys(MenuItem& menu, std::vector<ShortcutRow>& rows) {
  for (MenuItem* item : menu.items()) {
    if (!item->visible) continue;
    if (!item->shortcuts.empty()) {
      // Items that rename themselves after the step they take (Undo, Redo) are listed by the
      // command's name.
      std::string keys;
      for (const std::string& key : item->shortcuts) keys += (keys.empty() ? "" : ", ") + key;
      rows.push_back(
          {keys, item->commandName.empty() ? actionName(item->caption()) : item->commandName});
    } else if (const std::string_view keys = menuShortcut(item->caption()); !keys.empty()) {
      rows.push_back({std::string(keys), actionName(item->caption())});
    }
    listItemKeys(*item, rows);
  }
}

}  // namespace

FocusKind focusKindOf(const Control* control) {
  if (control == nullptr) return FocusKind::Free;
  switch (control->kind()) {
    case ControlKind::PushButton:
    case ControlKind::CheckBox:
    case ControlKind::OptionButton:
    case ControlKind::ListBox:
      return FocusKind::TakesSpace;
    case ControlKind::ComboBox:
      return static_cast<const ComboBox*>(control)->editable ? FocusKind::TakesText
                                                             : FocusKind::TakesSpace;
    case ControlKind::TextBox:
      return FocusKind::TakesText;
    case ControlKind::Label:
    case ControlKind::ScrollBar:
    case ControlKind::Canvas:
    case ControlKind::Line:
    case ControlKind::Shape:
      return FocusKind::Free;
  }
  return FocusKind::Free;
}

KeyAction keyAction(const KeyStroke& stroke, FocusKind focus) {
  const auto ours = [&stroke](KeyAction action) {
    return stroke.autoRepeat ? KeyAction{KeyAction::Swallow, -1} : action;
  };
  const bool ctrlOnly = stroke.modifiers == kCtrlModifier;
  if (stroke.key == kMediaPlayPauseKey || (stroke.key == kSpaceKey && ctrlOnly)) {
    return ours({KeyAction::PlayStop, -1});
  }
  if (stroke.key == kSpaceKey && stroke.modifiers == 0) {
    return focus != FocusKind::TakesText ? ours({KeyAction::PlayStop, -1}) : KeyAction{};
  }
  if (stroke.key == kReturnKey && stroke.modifiers == 0 && focus == FocusKind::TakesSpace) {
    return ours({KeyAction::Press, -1});
  }
  const int pad = padOfKey(stroke.key);
  if (pad >= 0 && (stroke.modifiers & kCommandModifiers) == 0 && focus != FocusKind::TakesText) {
    return ours({KeyAction::Pad, pad});
  }
  return {};
}

KeyAction pressKey(Edit& edit, const KeyStroke& stroke, FocusKind focus) {
  const KeyAction action = keyAction(stroke, focus);
  switch (action.kind) {
    case KeyAction::PassOn:
    case KeyAction::Swallow:
    case KeyAction::Press:  // the view presses the focused widget
      break;
    case KeyAction::PlayStop:
      edit.playButton.userClick();
      break;
    case KeyAction::Pad:
      edit.padButton[action.pad].userClick();
      break;
  }
  return action;
}

bool AutoRepeatFilter::press(int key, unsigned long time, bool reportedRepeat) {
  // Events made by the program itself carry no time (0) and pair with nothing.
  const bool pairedWithRelease =
      released_ && key == releasedKey_ && time != 0 && time == releasedAt_;
  released_ = false;
  return reportedRepeat || pairedWithRelease;
}

void AutoRepeatFilter::release(int key, unsigned long time, bool reportedRepeat) {
  if (reportedRepeat) return;
  released_ = true;
  releasedKey_ = key;
  releasedAt_ = time;
}

int padOfKey(int key) {
  for (int p = 0; p < kPads; ++p) {
    if (kPadKeys[p] == key) return p;
  }
  return -1;
}

int keyOfPad(int pad) {
  return pad >= 0 && pad < kPads ? kPadKeys[pad] : 0;
}

std::string_view menuShortcut(std::string_view caption) {
  for (const MenuShortcut& s : kMenuShortcuts) {
    if (s.caption == caption) return s.keys;
  }
  return {};
}

bool opensContextMenu(const KeyStroke& stroke) {
  return (stroke.key == kMenuKey && stroke.modifiers == 0) ||
         (stroke.key == kF10Key && stroke.modifiers == kShiftModifier);
}

std::string menuMnemonicKeys(std::string_view caption) {
  if (caption.empty()) return {};
  return std::string("Alt+") + caption.front();
}

std::vector<ShortcutRow> keyboardShortcuts(Edit& edit) {
  std::vector<ShortcutRow> rows = {
      {"Space", "Play / Stop, unless a text field has the focus"},
      {"Enter", "Press the focused button, tick or untick the focused box"},
      {"Ctrl+Space, Play key", "Play / Stop, whatever has the focus"},
      {"Menu, Shift+F10", "Open the focused pad's sound menu"},
      {"1 ... 8", "Pads 1 to 8, unless the pattern name has the focus"},
      {"Q ... I", "Pads 9 to 16, unless the pattern name has the focus"},
      {"Tab", "Reach the step grid, after the channels' choosers and boxes"},
      {"Arrows, Home, End", "Move the step cursor while the step grid has the focus"},
      {"Enter on the step grid", "Set or clear the step under the step cursor"},
      {"Shift+Up, Shift+Down", "Make the set step under the step cursor louder or softer (accent)"},
  };
  for (MenuItem* menu : edit.menuBarMenus()) {
    rows.push_back({menuMnemonicKeys(menu->caption()), "Open the " + menu->caption() + " menu"});
    listItemKeys(*menu, rows);
  }
  return rows;
}

}  // namespace ry
