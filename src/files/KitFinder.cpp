// The kit search reads each kit's drumkit.xml only (an archive's as far as it lies in it).
#include "files/KitFinder.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>

#include "files/AtomicFile.h"
#include "files/KitArchive.h"
#include "files/KitReaders.h"
#include "files/MessageText.h"
#include "files/MiniXml.h"

namespace fs = std::filesystem;

namespace ry {

namespace {
// A kits folder holding more is no kits folder a user made; the rest is passed over.
constexpr std::size_t kMaxEntriesPerFolder = 5000;

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string lower(std::string s) {
  // The cast to unsigned char makes bytes above 127 valid input to tolower; the change is made
  // byte by byte, in the C library's current locale.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string leftOut(const std::string& path, const std::string& why) {
  return "The kit " + quotedForMessage(path, 300) + " was left out: " + why + ".";
}
}  // namespace

KitFolderPlaces kitFolderPlacesOfEnvironment() {
  KitFolderPlaces p;
  p.home = env("HOME");
  p.dataHome = env("XDG_DATA_HOME");
  const std::string dirs = env("XDG_DATA_DIRS");
  std::size_t at = 0;
  // Colon-separated parts with empty ones dropped: "/a::/b:" gives "/a" and "/b"; an empty
  // variable gives no parts.
  while (at <= dirs.size() && !dirs.empty()) {
    const std::size_t colon = std::min(dirs.find(':', at), dirs.size());
    if (colon > at) p.dataDirs.push_back(dirs.substr(at, colon - at));
    at = colon + 1;
  }
  return p;
}

std::vector<std::string> kitFolders(const KitFolderPlaces& places) {
  const std::string tail = "hydrogen/data/drumkits";
  std::vector<std::string> folders;
  if (!places.home.empty()) folders.push_back(places.home + "/.hydrogen/data/drumkits");
  // The XDG rules take only absolute paths; a relative one is as if unset.
  std::string dataHome = places.dataHome;
  // A relative XDG_DATA_HOME falls back to home + "/.local/share"; with no home as well, no
  // data-home folder is listed.
  if (dataHome.empty() || dataHome.front() != '/')
    dataHome = places.home.empty() ? "" : places.home + "/.local/share";
  if (!dataHome.empty()) folders.push_back(dataHome + "/" + tail);
  std::vector<std::string> dirs = places.dataDirs;
  // The defaults apply only to an empty list: a list of relative paths alone gives no system
  // folders.
  if (dirs.empty()) dirs = {"/usr/local/share", "/usr/share"};
  for (std::string d : dirs) {
    if (d.empty() || d.front() != '/') continue;
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    folders.push_back(d + "/" + tail);
  }
  return folders;
}

std::string hydrogenKitName(std::string_view xml, std::string& error) {
  Parsed<XmlElement> doc = parseXml(xml);
  if (!doc.value) {
    error = "its drumkit.xml is not XML a kit can be (" + doc.error + ")";
    return {};
  }
  // A root of any other name is refused; an empty name is no fault, and findKits then keeps the
  // folder's or archive's own name.
  if (doc.value->name != "drumkit_info") {
    error = "its drumkit.xml is no Hydrogen kit (its root is <" +
            quotedForMessage(doc.value->name, 40) + ">)";
    return {};
  }
  return doc.value->childText("name");
}

KitSearch findKits(const std::vector<std::string>& folders) {
  KitSearch search;
  std::set<fs::path> seen;
  for (const std::string& folder : folders) {
    std::error_code ec;
    // Folders are compared by canonical path, so a symlink and its target, or one folder spelled
    // twice, are searched once; a missing folder fails here and is passed over.
    const fs::path canonical = fs::canonical(folder, ec);
    if (ec || !fs::is_directory(canonical, ec) || !seen.insert(canonical).second) continue;
    std::vector<FoundKit> here;
    std::size_t count = 0;
    // An iteration error ends this folder without a note; the kits already found in it are still
    // kept.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      // Every entry counts toward the limit, kit or not, so entries after the 5000th are never
      // looked at.
      if (++count > kMaxEntriesPerFolder) break;
      const fs::path entry = it->path();
      FoundKit kit;
      kit.path = entry.string();
      kit.folder = folder;
      std::string text, why;
      if (it->is_directory(ec)) {
        const fs::path xml = entry / "drumkit.xml";
        // A subfolder without a drumkit.xml is passed over with no note.
        if (!fs::exists(xml, ec)) continue;  // not a kit folder
        if (!readWholeFile(xml.string(), text, &why, kMaxKitTextBytes)) {
          search.notes.push_back(leftOut(kit.path, "its drumkit.xml could not be read: " + why));
          continue;
        }
        kit.name = entry.filename().string();
      } else if (lower(entry.extension().string()) == kKitArchiveExtension) {
        if (!readArchiveKitText(kit.path, text, why)) {
          search.notes.push_back(leftOut(kit.path, why));
          continue;
        }
        kit.archive = true;
        kit.name = entry.stem().string();
      } else {
        continue;
      }
      const std::string name = hydrogenKitName(text, why);
      // A non-empty `why` is the sign of failure, since a readable kit may still have an empty
      // name.
      if (!why.empty()) {
        search.notes.push_back(leftOut(kit.path, why));
        continue;
      }
      if (!name.empty()) kit.name = name;
      here.push_back(std::move(kit));
    }
    // Case-insensitive by name, with ties broken by path, so the order is the same on every
    // search.
    std::sort(here.begin(), here.end(), [](const FoundKit& a, const FoundKit& b) {
      return lower(a.name) != lower(b.name) ? lower(a.name) < lower(b.name) : a.path < b.path;
    });
    // Kits are appended folder by folder, so the order of `folders` comes before the order by
    // name.
    for (FoundKit& k : here) search.kits.push_back(std::move(k));
  }
  return search;
}

}  // namespace ry
