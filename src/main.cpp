// Rytmora's entry. The command line comes first: --help, --version and render need neither a
// display nor a sound device, and run without loading Qt at all. The window lives in a module
// beside the program (rytmora-window.so), loaded only when the window starts.
#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cli/CommandLine.h"

namespace {

using WindowMain = int (*)(int argc, char** argv, const char* openFile, int openSong);

// Beside the program in the build tree; in lib/rytmora next to bin once installed.
std::vector<std::filesystem::path> windowModulePlaces() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  const auto folder = ec ? std::filesystem::path(".") : exe.parent_path();
  return {folder / "rytmora-window.so", folder / ".." / "lib" / "rytmora" / "rytmora-window.so"};
}

int runWindow(int argc, char** argv, const ry::CommandLine& commandLine) {
  std::string why = "not found";
  for (const auto& place : windowModulePlaces()) {
    std::error_code ec;
    if (!std::filesystem::exists(place, ec)) continue;
    void* module = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      why = ::dlerror();
      continue;
    }
    auto windowMain = reinterpret_cast<WindowMain>(::dlsym(module, "rytmora_window_main"));
    if (windowMain == nullptr) {
      why = ::dlerror();
      continue;
    }
    // The module stays loaded until the process ends: Qt's exit handlers live in it.
    return windowMain(argc, argv, commandLine.openFile.c_str(), commandLine.openSong ? 1 : 0);
  }
  std::cerr << "rytmora: cannot load the window (rytmora-window.so): " << why << '\n';
  return ry::kExitFileFault;
}

}  // namespace

int main(int argc, char** argv) {
  const ry::CommandLine commandLine =
      ry::parseCommandLine(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
  switch (commandLine.action) {
    case ry::CommandLine::Action::kHelp:
      std::cout << ry::helpText();
      return ry::kExitOk;
    case ry::CommandLine::Action::kVersion:
      std::cout << ry::versionText();
      return ry::kExitOk;
    case ry::CommandLine::Action::kUsageError:
      std::cerr << "rytmora: " << commandLine.error << '\n' << ry::usageText();
      return ry::kExitUsage;
    case ry::CommandLine::Action::kRender:
      return ry::runRender(commandLine.render, std::cerr, ::isatty(STDERR_FILENO) == 1);
    case ry::CommandLine::Action::kWindow:
      break;
  }
  return runWindow(argc, argv, commandLine);
}
