// Building a QMenu from a MenuItem tree.
#include "gui/MenuFill.h"

#include <QKeySequence>

#include "app/controls/MenuItem.h"

namespace ry {

void fillMenu(QMenu& qmenu, MenuItem& menu) {
  qmenu.clear();
  for (MenuItem* item : menu.items()) {
    if (!item->visible) continue;
    if (item->isSeparator()) {
      qmenu.addSeparator();
      continue;
    }
    QAction* action = qmenu.addAction(QString::fromStdString(item->caption()));
    action->setEnabled(item->enabled);
    QList<QKeySequence> keys;
    for (const auto& key : item->shortcuts) keys.append(QKeySequence(QString::fromStdString(key)));
    action->setShortcuts(keys);
    action->setData(QVariant::fromValue(static_cast<void*>(item)));
  }
}

MenuItem* menuItemOf(const QAction* action) {
  if (action == nullptr) return nullptr;
  return static_cast<MenuItem*>(action->data().value<void*>());
}

}  // namespace ry
