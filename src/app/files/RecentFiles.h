// File > "Open Recent": the last patterns and songs opened or saved, newest first, kept in the
// per-user settings store. A file that is no longer there shows grey.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/window/controls/MenuItem.h"

namespace ry {

class Edit;

class RecentFiles {
 public:
  static constexpr int kKept = 10;

  explicit RecentFiles(Edit& edit) : e_(edit) {}

  // Reads the list the last runs left.
  void load();
  // A pattern or song was opened or saved at `path`: it goes to the top.
  void add(const std::string& path);
  // Brings the menu up to date: the files that are gone are greyed (run as the menu opens).
  void refresh();

  const std::vector<std::string>& paths() const { return paths_; }

 private:
  void save();
  void open(const std::string& path);

  Edit& e_;
  std::vector<std::string> paths_;
  std::vector<std::unique_ptr<MenuItem>> items_;
  std::vector<std::unique_ptr<MenuItem>> retired_;
  MenuItem none_{"recentNoneItem", "No Recent Files"};
};

}  // namespace ry
