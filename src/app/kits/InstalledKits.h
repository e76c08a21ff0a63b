// Kit > "Installed Kits": the Hydrogen kits found in the usual kits folders (kit folders and
// .h2drumkit archives), listed by the kit's name with its folder. One of a kit's instruments can
// be heard before the kit is loaded: it plays once through a voice of the pads' output, and the
// kit in use stays. The kit chosen is loaded as Load Kit loads it (on its thread, with progress).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "files/KitFinder.h"

namespace ry {

class Edit;
class Voice;

class InstalledKits {
 public:
  explicit InstalledKits(Edit& edit);
  ~InstalledKits();

  // The menu command: looks for the kits, shows them, and loads the one chosen.
  void open();

  // Looks through the kits folders again.
  void search();
  const std::vector<FoundKit>& kits() const { return search_.kits; }
  // The kits left out, a sentence each.
  const std::vector<std::string>& notes() const { return search_.notes; }
  // What the list shows for kit i: its name, and the folder it is in.
  std::string entryText(int i) const;

  // Kit i's instruments by name, in the kit's order (only its kit file is read); empty with why
  // in `error` when the kit file cannot be read.
  std::vector<std::string> instruments(int i, std::string& error);
  // Plays instrument j of kit i once; false with why in `error`.
  bool preview(int i, int j, std::string& error);

  // Loads kit i as Load Kit does.
  void choose(int i);

  // The kits folders looked through (by default those of the environment).
  std::vector<std::string> folders;

 private:
  struct Instrument {
    std::string name;
    std::string file;
    float gain = 1.0f;
    float pan = 0.0f;
  };
  bool readInstruments(int i, std::string& error);

  Edit& e_;
  KitSearch search_;
  int listed_ = -1;  // the kit whose instruments are read
  std::vector<Instrument> instruments_;
  std::shared_ptr<Voice> voice_;  // the preview's, made on first use
};

}  // namespace ry
