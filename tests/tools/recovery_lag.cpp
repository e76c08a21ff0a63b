// recovery_lag: how far the recovery copy on disk falls behind the editor, run under the
// slow_fsync shim. Five edits a second apart, each followed by the copy's delayed write falling
// due; the time until the file holds that edit is printed. The copy must be on disk within 5 s of
// an edit, and the write falls due 2 s after it, so each write must land within 3 s however long
// a sync takes. Exits 1 when one does not, or when the shim delayed no sync at all.
// Usage: recovery_lag          (works in a fresh folder under $TMPDIR, removed afterwards)
#include <dlfcn.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/window/Edit.h"
#include "app/window/Platform.h"
#include "files/AtomicFile.h"
#include "files/RecoveryFile.h"
#include "sound/AudioEngine.h"

namespace {

using Clock = std::chrono::steady_clock;

class LagDesktop final : public ry::Platform {
 public:
  void doEvents() override {}
  void setBusyPointer(bool) override {}
  void messageBox(const std::string& text, const std::string&) override {
    std::fprintf(stderr, "recovery_lag: message: %s\n", text.c_str());
  }
  std::string openFileDialog(const ry::FileFilter&, const std::string&,
                             const std::string&) override {
    return "";
  }
  std::string saveFileDialog(const ry::FileFilter&, const std::string&) override { return ""; }
  std::string readSetting(const std::string&, const std::string&, const std::string&,
                          const std::string& fallback) override {
    return fallback;
  }
  void popupMenu(ry::MenuItem&) override {}
  void quit() override {}
  std::string programFolder() override { return "."; }
  void callLater(int, std::function<void()> action) override { due.push_back(std::move(action)); }
  std::string stateFolder() override { return state; }

  void runDue() {
    auto now = std::move(due);
    due.clear();
    for (auto& f : now) f();
  }

  std::vector<std::function<void()>> due;
  std::string state;
};

int tempoOnDisk(const std::string& path) {
  std::string bytes;
  if (!ry::readWholeFile(path, bytes)) return -1000;
  const auto parsed =
      ry::decodeRecoveryFile({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  return parsed.value ? parsed.value->tempo : -2000;
}

}  // namespace

int measure(const std::string& folder);

int main() {
  std::string folder = (std::filesystem::temp_directory_path() / "rytmora-lag.XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) {
    std::perror("recovery_lag: mkdtemp");
    return 2;
  }
  const int status = measure(folder);
  std::filesystem::remove_all(folder);
  return status;
}

int measure(const std::string& folder) {
  LagDesktop desktop;
  desktop.state = folder;
  const auto engine = ry::AudioEngine::offline(48000);
  ry::Edit edit(desktop, *engine);
  edit.shell.startUp();
  const std::string path = edit.recovery.currentPath();

  constexpr double kMostSeconds = 3.0;
  bool late = false;
  for (int i = 0; i < 5; ++i) {
    const int tempo = 100 + i;
    edit.tempoSlider.userSetValue(tempo);
    desktop.runDue();  // the delayed write falls due
    const auto start = Clock::now();
    while (tempoOnDisk(path) != tempo && Clock::now() - start < std::chrono::seconds(12)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double lag = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("edit %d: on disk %.3f s after its write fell due\n", i + 1, lag);
    late = late || lag > kMostSeconds;
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  const auto* calls = static_cast<std::atomic<int>*>(::dlsym(RTLD_DEFAULT, "slow_fsync_calls"));
  const int delayed = calls != nullptr ? calls->load() : 0;
  std::printf("syncs delayed by the shim so far: %d\n", delayed);
  if (delayed == 0) {
    std::fprintf(stderr, "recovery_lag: the slow_fsync shim delayed nothing (not preloaded?)\n");
    return 1;
  }
  if (late) {
    std::fprintf(stderr, "recovery_lag: a copy took longer than %.1f s\n", kMostSeconds);
    return 1;
  }
  return 0;
}
