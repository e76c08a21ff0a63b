// Fills a Qt menu from one of the window's menus: its visible items in order, "-" items as
// separators; each action remembers its item, so the caller decides when the click runs.
#pragma once

#include <QAction>
#include <QMenu>
#include <functional>

namespace ry {

class MenuItem;

// Items that hold items become submenus, filled the same way.
void fillMenu(QMenu& qmenu, MenuItem& menu);

// Every item under `menu`, submenus' items included.
void forEachItem(MenuItem& menu, const std::function<void(MenuItem&)>& visit);

// The item an action of fillMenu stands for, or nullptr.
MenuItem* menuItemOf(const QAction* action);

}  // namespace ry
