// The Kit menu: load a user kit (on a thread of its own, with a progress window; the beat and the
// window go on), replace one sound, save the kit as a folder, go back to the built-in kit. A kit
// in use fills the 21 places the channels, pads, Render Pattern and the exports play; its names
// show in the sound choosers, the pad menu and the pad labels. The built-in kit is what the
// program starts with, and nothing of it is read from disk.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "files/KitLoader.h"

namespace ry {

class Edit;

class KitCommands {
 public:
  explicit KitCommands(Edit& edit);
  ~KitCommands();  // a load still running is cancelled and waited for

  // The menu commands.
  void loadKitCommand();
  void replaceSoundCommand();
  void saveKitAsCommand();
  void builtInKitCommand();

  // The work behind them. loadKit reads the whole kit before it returns (the command line,
  // opening a beat); startLoading reads it on a thread and applies it when done, unless
  // cancelled. Both leave the kit in use as it was on any fault, and say why in one message.
  bool loadKit(const std::string& path);
  void startLoading(const std::string& path);
  bool loading() const { return worker_.joinable(); }
  // Polls a load on its thread once: applies it when done. True while it still runs.
  bool pollLoading();
  void cancelLoading();
  bool replaceSound(int place, const std::string& file);
  // The place (0..20) "Replace Sound..." asks for; none when the user cancels or names none
  // (then told so).
  std::optional<int> askReplacePlace();
  bool saveKitAs(const std::string& folder);
  // The kit in use from now on (null: the built-in kit).
  void useKit(std::shared_ptr<const KitSet> kit);
  // A kit loaded elsewhere (a project's) in use from now on, kept as loaded from `origin`.
  void adoptKit(std::shared_ptr<const KitSet> kit, const std::string& origin);
  int mixerRate() const;

  const std::shared_ptr<const KitSet>& kit() const { return kit_; }
  // What the choosers list and the pad labels show for place k with the kit in use.
  std::string chooserName(int k) const;
  std::string shortName(int k) const;
  // What Replace Sound offers: each place's number and name ("1 Kick 1").
  std::vector<std::string> placeNames() const;
  // Where Load Kit's dialog opens: the kits folder last used, else the first kits folder there is.
  std::string kitDialogFolder();
  // Render Pattern's 8-bit 22050 Hz sound of place k.
  std::span<const std::uint8_t> renderBytes(int k) const;

  // The "kit" section kept beside the beat at `beatPath` ("" when none): where the kit came from
  // and which places were replaced since. Empty with the built-in kit.
  std::vector<std::string> extrasLines(const std::string& beatPath = "") const;
  // The sounds replaced since the kit was loaded whose files lie outside both the folder of the
  // beat at `beatPath` and the kit's folder: what a project would carry from elsewhere.
  std::vector<std::string> soundsFromOutside(const std::string& beatPath) const;
  // Brings back the kit of a beat's "kit" section; an empty one means the built-in kit.
  void applyExtrasLines(const std::vector<std::string>& lines, const std::string& beatPath);

 private:
  void finishLoad(KitLoadResult result, const std::string& path);
  void schedulePoll();
  // The window's title names the kit in use.
  void showKitName();

  Edit& e_;
  std::shared_ptr<const KitSet> kit_;
  std::string origin_;                   // what was loaded: a kit path, or "" (built-in)
  std::map<int, std::string> replaced_;  // places replaced since, and their files
  // The load on its thread.
  std::thread worker_;
  std::string workerPath_;
  KitLoadProgress progress_;
  KitLoadResult workerResult_;
  std::atomic<bool> workerDone_{false};
};

}  // namespace ry
