// Building a QMenu from a MenuItem tree.
#include "gui/MenuFill.h"

#include "app/KeyMap.h"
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
    action->setData(QVariant::fromValue(static_cast<void*>(item)));
    if (const std::string_view keys = menuShortcut(item->caption()); !keys.empty()) {
      action->setShortcut(
          QKeySequence(QString::fromUtf8(keys.data(), static_cast<int>(keys.size())),
                       QKeySequence::PortableText));
    }
  }
}

MenuItem* menuItemOf(const QAction* action) {
  if (action == nullptr) return nullptr;
  return static_cast<MenuItem*>(action->data().value<void*>());
}

}  // namespace ry
