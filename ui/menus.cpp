// Popup menus of list views.
#include <QMenu>
#include <map>

#include "ui/view_parts.h"

namespace jc::ui {

// A popup menu from item paths: "a/b" is item b of sub-menu a, each sub-menu made once, where
// its first item appears. An action's data is its index in the flat list.
void fillMenu(QMenu& root, const std::vector<std::string>& items) {
  std::map<QString, QMenu*> subs;
  for (size_t i = 0; i < items.size(); ++i) {
    const QStringList parts = q(items[i]).split('/');
    QMenu* at = &root;
    QString path;
    for (qsizetype p = 0; p + 1 < parts.size(); ++p) {
      path += parts[p] + '/';
      auto it = subs.find(path);
      if (it == subs.end()) it = subs.emplace(path, at->addMenu(parts[p])).first;
      at = it->second;
    }
    at->addAction(parts.back())->setData(int(i));
  }
}

}  // namespace jc::ui
