// Fills a Qt menu from one of the window's menus: its visible items in order, "-" items as
// separators; each action remembers its item, so the caller decides when the click runs.
#pragma once

#include <QAction>
#include <QMenu>

namespace ry {

class MenuItem;

void fillMenu(QMenu& qmenu, MenuItem& menu);

// The item an action of fillMenu stands for, or nullptr.
MenuItem* menuItemOf(const QAction* action);

}  // namespace ry
