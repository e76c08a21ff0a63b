// The program's key handlers take Windows virtual-key codes; this maps Qt's keys onto them.
#pragma once

namespace ry {

inline constexpr int kVkDelete = 46;

// The virtual-key code of a Qt::Key, or 0 for keys that have none.
int windowsKeyCode(int qtKey);

}  // namespace ry
