// Building a QMenu from a MenuItem tree.
#include "gui/MenuFill.h"

#include <QKeySequence>
#include <functional>
#include <string_view>
#include <vector>

#include "app/window/KeyMap.h"
#include "app/window/controls/MenuItem.h"

namespace ry {

namespace {

std::vector<MenuItem*> shownItems(MenuItem& menu) {
  std::vector<MenuItem*> shown;
  for (MenuItem* item : menu.items()) {
    if (item->visible) shown.push_back(item);
  }
  return shown;
}

// A caption is shown as written: '&' (in a recent file's name) is no mnemonic.
QString shownCaption(const MenuItem& item) {
  return QString::fromStdString(item.caption()).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void showItem(QAction& action, const MenuItem& item) {
  action.setText(shownCaption(item));
  action.setEnabled(item.enabled);
  if (action.isCheckable() != item.checkable) action.setCheckable(item.checkable);
  if (item.checkable && action.isChecked() != item.checked) action.setChecked(item.checked);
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
      if (item->isSeparator()) continue;
      showItem(*actions[i], *item);
      if (QMenu* sub = actions[i]->menu()) fillMenu(*sub, *item);
    }
    return;
  }
  // The actions go later, not now: the click that changed the menu (a recent file opened) may
  // still be running in one of them. Submenus made before go with the actions that showed them.
  for (QAction* action : actions) {
    qmenu.removeAction(action);
    if (QMenu* sub = action->menu()) sub->deleteLater();
    if (action->parent() == &qmenu) action->deleteLater();
  }
  for (MenuItem* item : shown) {
    if (item->isSeparator()) {
      qmenu.addSeparator();
      continue;
    }
    QAction* action = nullptr;
    if (!item->items().empty()) {
      // An item that holds items is a submenu; it may bring what it shows up to date as it opens.
      QMenu* sub = qmenu.addMenu(QString());
      QObject::connect(sub, &QMenu::aboutToShow, sub, [item] {
        if (item->onOpen) item->onOpen();
      });
      action = sub->menuAction();
      fillMenu(*sub, *item);
    } else {
      action = qmenu.addAction(QString());
    }
    action->setData(QVariant::fromValue(static_cast<void*>(item)));
    showItem(*action, *item);
  }
}

void forEachItem(MenuItem& menu, const std::function<void(MenuItem&)>& visit) {
  for (MenuItem* item : menu.items()) {
    visit(*item);
    forEachItem(*item, visit);
  }
}

MenuItem* menuItemOf(const QAction* action) {
  if (action == nullptr) return nullptr;
  return static_cast<MenuItem*>(action->data().value<void*>());
}

}  // namespace ry
