// Finding the installed Hydrogen kits: the usual kits folders (the system's, which Debian's
// hydrogen-drumkits fills, and the user's), and in each the kit folders (a drumkit.xml inside)
// and .h2drumkit archives, each named by the kit's own <name>. A kit whose drumkit.xml cannot be
// read is left out with a note; nothing here reads a sample or writes anything.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ry {

// Where the kits folders are looked for: the user's home, $XDG_DATA_HOME and $XDG_DATA_DIRS.
struct KitFolderPlaces {
  std::string home;
  std::string dataHome;               // "" : home + "/.local/share"
  std::vector<std::string> dataDirs;  // empty: /usr/local/share and /usr/share
};

// From the program's environment (HOME, XDG_DATA_HOME, XDG_DATA_DIRS).
KitFolderPlaces kitFolderPlacesOfEnvironment();

// The kits folders, the user's first (~/.hydrogen/data/drumkits, then
// <data home>/hydrogen/data/drumkits), then each system data folder's hydrogen/data/drumkits;
// whether they exist or not.
std::vector<std::string> kitFolders(const KitFolderPlaces& places);

struct FoundKit {
  std::string name;    // the kit's <name>, else its folder's or archive's name
  std::string path;    // the kit's folder or archive, which Load Kit takes
  std::string folder;  // the kits folder it was found in
  bool archive = false;
};

struct KitSearch {
  std::vector<FoundKit> kits;      // folder by folder, by name within each
  std::vector<std::string> notes;  // the kits left out, and why, a sentence each
};

// Looks through the given kits folders (missing ones are passed over, a folder named twice is
// looked through once).
KitSearch findKits(const std::vector<std::string>& folders);

// The <name> of a drumkit.xml's text; "" with why in `error` when it is no Hydrogen kit.
std::string hydrogenKitName(std::string_view xml, std::string& error);

}  // namespace ry
