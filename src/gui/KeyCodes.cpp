// Qt::Key to virtual-key code. Qt names the character a key typed (":" with shift held), a
// virtual-key code names the key itself, so shifted characters map to their unshifted key.
#include "gui/KeyCodes.h"

#include <Qt>
#include <utility>

namespace ry {

int windowsKeyCode(int qtKey) {
  // Qt's codes for letters and digits are their ASCII values, the same as the virtual-key codes,
  // so they pass through unchanged.
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return qtKey;
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return qtKey;
  // F1 maps to 112 and the rest follow in order: F5 gives 112 + 4 = 116.
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return 112 + (qtKey - Qt::Key_F1);
  // Keyboards name their Play/Pause media key either way.
  if (qtKey == Qt::Key_MediaPlay || qtKey == Qt::Key_MediaTogglePlayPause) return 179;
  // Shifted characters share their key's code: '!' maps to '1', and both ';' and ':' map to 186.
  // Backtab is Shift+Tab, so it maps to Tab's 9.
  static constexpr std::pair<int, int> kTable[] = {
      {Qt::Key_Backspace, 8},      {Qt::Key_Tab, 9},           {Qt::Key_Backtab, 9},
      {Qt::Key_Return, 13},        {Qt::Key_Enter, 13},        {Qt::Key_Shift, 16},
      {Qt::Key_Control, 17},       {Qt::Key_Alt, 18},          {Qt::Key_Pause, 19},
      {Qt::Key_CapsLock, 20},      {Qt::Key_Escape, 27},       {Qt::Key_Space, 32},
      {Qt::Key_PageUp, 33},        {Qt::Key_PageDown, 34},     {Qt::Key_End, 35},
      {Qt::Key_Home, 36},          {Qt::Key_Left, 37},         {Qt::Key_Up, 38},
      {Qt::Key_Right, 39},         {Qt::Key_Down, 40},         {Qt::Key_Insert, 45},
      {Qt::Key_Delete, kVkDelete}, {Qt::Key_Menu, 93},         {Qt::Key_Exclam, '1'},
      {Qt::Key_At, '2'},           {Qt::Key_NumberSign, '3'},  {Qt::Key_Dollar, '4'},
      {Qt::Key_Percent, '5'},      {Qt::Key_AsciiCircum, '6'}, {Qt::Key_Ampersand, '7'},
      {Qt::Key_Asterisk, '8'},     {Qt::Key_ParenLeft, '9'},   {Qt::Key_ParenRight, '0'},
      {Qt::Key_Semicolon, 186},    {Qt::Key_Colon, 186},       {Qt::Key_Equal, 187},
      {Qt::Key_Plus, 187},         {Qt::Key_Comma, 188},       {Qt::Key_Less, 188},
      {Qt::Key_Minus, 189},        {Qt::Key_Underscore, 189},  {Qt::Key_Period, 190},
      {Qt::Key_Greater, 190},      {Qt::Key_Slash, 191},       {Qt::Key_Question, 191},
      {Qt::Key_QuoteLeft, 192},    {Qt::Key_AsciiTilde, 192},  {Qt::Key_BracketLeft, 219},
      {Qt::Key_BraceLeft, 219},    {Qt::Key_Backslash, 220},   {Qt::Key_Bar, 220},
      {Qt::Key_BracketRight, 221}, {Qt::Key_BraceRight, 221},  {Qt::Key_Apostrophe, 222},
      {Qt::Key_QuoteDbl, 222}};
  // A linear scan of the table; each Qt key appears in it only once.
  for (const auto& [qt, vk] : kTable) {
    if (qt == qtKey) return vk;
  }
  // Any key not matched above, such as a media key other than Play/Pause, gives 0.
  return 0;
}

}  // namespace ry
