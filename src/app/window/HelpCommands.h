// The Help menu: "Getting Started" walks through a first beat, "Keyboard Shortcuts" lists every key
// of the window, "About Rytmora" names the version, the licence and the libraries the program runs
// on.
#pragma once

#include <string>
#include <vector>

namespace ry {

class Edit;

struct LibraryVersion {
  std::string name;
  std::string version;
};

class HelpCommands {
 public:
  explicit HelpCommands(Edit& edit) : e_(edit) {}

  // A first beat in five steps, for whoever opens the program for the first time.
  void showGettingStarted();
  void showKeyboardShortcuts();
  void showAbout();

  // The libraries linked into the core (SDL, libsndfile), then those the view adds (its toolkit).
  std::vector<LibraryVersion> libraries() const;
  void addLibrary(LibraryVersion library) { viewLibraries_.push_back(std::move(library)); }

 private:
  Edit& e_;
  std::vector<LibraryVersion> viewLibraries_;
};

}  // namespace ry
