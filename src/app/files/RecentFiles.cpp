// The list lives in the settings as File1..File10; an empty value ends it. Captions put the file's
// name first and its folder after it, since the name is what the user looks for.
#include "app/files/RecentFiles.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/files/FileDrop.h"
#include "app/window/Edit.h"

namespace ry {

namespace {
const char* const kApplication = "Rytmora";
const char* const kSection = "RecentFiles";

std::string keyOf(int i) {
  return "File" + std::to_string(i + 1);
}

std::string captionOf(int i, const std::string& path) {
  const std::filesystem::path p(path);
  const std::string folder = p.parent_path().string();
  return std::to_string(i + 1) + " " + p.filename().string() +
         (folder.empty() ? "" : " (" + folder + ")");
}
}  // namespace

void RecentFiles::load() {
  paths_.clear();
  for (int i = 0; i < kKept; ++i) {
    const std::string path = e_.platform.readSetting(kApplication, kSection, keyOf(i), "");
    if (path.empty()) break;
    if (std::find(paths_.begin(), paths_.end(), path) == paths_.end()) paths_.push_back(path);
  }
  refresh();
}

void RecentFiles::add(const std::string& path) {
  if (path.empty()) return;
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  const std::string kept = ec ? path : absolute.lexically_normal().string();
  paths_.erase(std::remove(paths_.begin(), paths_.end(), kept), paths_.end());
  paths_.insert(paths_.begin(), kept);
  if (static_cast<int>(paths_.size()) > kKept) paths_.resize(kKept);
  save();
  refresh();
}

void RecentFiles::save() {
  for (int i = 0; i < kKept; ++i) {
    e_.platform.writeSetting(kApplication, kSection, keyOf(i),
                             i < static_cast<int>(paths_.size()) ? paths_[i] : "");
  }
}

void RecentFiles::refresh() {
  MenuItem& menu = e_.openRecentMenu;
  std::vector<std::unique_ptr<MenuItem>> items;
  for (int i = 0; i < static_cast<int>(paths_.size()); ++i) {
    const std::string path = paths_[i];
    std::error_code ec;
    const bool there = std::filesystem::is_regular_file(path, ec);
    // A greyed item says why it cannot be opened.
    auto item = std::make_unique<MenuItem>("recentFileItems",
                                           captionOf(i, path) + (there ? "" : " - not found"), i);
    item->enabled = there;
    item->onClick = [this, path] { open(path); };
    items.push_back(std::move(item));
  }
  // Opening a recent file refreshes the menu from inside the item's own click: the items it
  // replaces live on until the next refresh.
  menu.clearItems();
  retired_ = std::move(items_);
  items_ = std::move(items);
  none_.enabled = false;
  if (items_.empty()) menu.add(&none_);
  for (auto& item : items_) menu.add(item.get());
}

void RecentFiles::open(const std::string& path) {
  const bool song = droppedFileKind(path) == DroppedFileKind::Song;
  e_.history.record(song ? "Open Song" : "Open Pattern", [this, path] {
    e_.platform.doEvents();  // the menu closes before the file is read
    openDroppedFile(e_, path);
  });
}

}  // namespace ry
