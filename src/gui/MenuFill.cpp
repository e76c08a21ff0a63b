// Building a QMenu from a MenuItem tree.
#include "gui/MenuFill.h"

#include <QKeySequence>
#include <string_view>
#include <vector>

#include "app/KeyMap.h"
#include "app/controls/MenuItem.h"

namespace ry {

namespace {

std::vector<MenuItem*> shownItems(MenuItem& menu) {
  std::vector<MenuItem*> shown;
  for (MenuItem* item : menu.items()) {
    if (item->visible) shown.push_back(item);
  }
  return shown;
}

void showItem(QAction& action, const MenuItem& item) {
  action.setText(QString::fromStdString(item.caption()));
  action.setEnabled(item.enabled);
  QList<QKeySequence> keys;
  for (const auto& key : item.shortcuts) keys.append(QKeySequence(QString::fromStdString(key)));
  // Items without keys of their own take theirs from the window's key table, by caption.
  if (const std::string_view key = menuShortcut(item.caption()); keys.isEmpty() && !key.empty()) {
    keys.append(QKeySequence(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())),
                             QKeySequence::PortableText));
  }
  if (action.shortcuts() != keys) action.setShortcuts(keys);
}

}  // namespace

void fillMenu(QMenu& qmenu, MenuItem& menu) {
  const std::vector<MenuItem*> shown = shownItems(menu);
  // The same items as before: their actions are updated where they are. An item's click can
  // change captions (Undo renames itself), and its action must outlive its own signal.
  const QList<QAction*> actions = qmenu.actions();
  bool same = actions.size() == static_cast<qsizetype>(shown.size());
  for (qsizetype i = 0; same && i < actions.size(); ++i) {
    MenuItem* item = shown[static_cast<std::size_t>(i)];
    same = item->isSeparator() ? actions[i]->isSeparator() : menuItemOf(actions[i]) == item;
  }
  if (same) {
    for (qsizetype i = 0; i < actions.size(); ++i) {
      MenuItem* item = shown[static_cast<std::size_t>(i)];
      if (!item->isSeparator()) showItem(*actions[i], *item);
    }
    return;
  }
  qmenu.clear();
  for (MenuItem* item : shown) {
    if (item->isSeparator()) {
      qmenu.addSeparator();
      continue;
    }
    QAction* action = qmenu.addAction(QString());
    action->setData(QVariant::fromValue(static_cast<void*>(item)));
    showItem(*action, *item);
  }
}

MenuItem* menuItemOf(const QAction* action) {
  if (action == nullptr) return nullptr;
  return static_cast<MenuItem*>(action->data().value<void*>());
}

}  // namespace ry
