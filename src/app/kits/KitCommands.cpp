// Kit commands. The loader reads into a fresh KitSet that nobody else sees; only once it is
// complete does the window thread take it: the pads' voices get its sounds at once, the mixer
// gets it through its command queue (the channels change at their next step), and the names go
// to the controls.
#include "app/kits/KitCommands.h"

#include <chrono>
#include <filesystem>

#include "app/window/AccessibleNames.h"
#include "app/window/Edit.h"
#include "files/FileDialogs.h"
#include "files/KitReaders.h"
#include "files/KitSection.h"
#include "kit/Kit.h"
#include "sound/AudioEngine.h"
#include "sound/KitSamples.h"
#include "sound/Mixer.h"
#include "sound/Voice.h"

namespace ry {

namespace {
const char* const kTitle = "Rytmora";
const char* const kSettingsSection = "Kits";
const char* const kLastKitFolder = "LastFolder";
constexpr int kPollMs = 30;

std::string quoted(const std::string& s) {
  return "\"" + s + "\"";
}
}  // namespace

KitCommands::KitCommands(Edit& edit) : e_(edit) {}

// The worker thread writes progress_ and workerResult_ through `this`, so it has to be joined
// before these members are destroyed. Setting progress_.cancel first asks the loader to stop, then
// the join waits for it.
KitCommands::~KitCommands() {
  if (worker_.joinable()) {
    progress_.cancel.store(true);
    worker_.join();
  }
}

// Kits are read at the output device's rate; 48000 is used only when there is no mixer.
int KitCommands::mixerRate() const {
  const auto& mixer = e_.audio.mixer();
  return mixer ? mixer->deviceRate() : 48000;
}

// The built-in kit, or a k outside the kit's places, gets the kit module's long name. Otherwise
// the name is the place number, two digits and 1-based, before the sound's name: k = 4 gives "05 "
// plus that name.
std::string KitCommands::chooserName(int k) const {
  if (!kit_ || k < 0 || k >= kKitPlaces) return kit::longName(k);
  char number[16];
  std::snprintf(number, sizeof number, "%02d ", k + 1);
  return number + kit_->sounds[static_cast<std::size_t>(k)].name;
}

std::string KitCommands::shortName(int k) const {
  if (!kit_ || k < 0 || k >= kKitPlaces) return kit::shortName(k);
  return kit_->sounds[static_cast<std::size_t>(k)].name;
}

// Render Pattern reads the built-in sample data with no kit loaded, and the loaded sound's sample
// bytes otherwise.
std::span<const std::uint8_t> KitCommands::renderBytes(int k) const {
  if (!kit_ || k < 0 || k >= kKitPlaces) return kit::sampleData(k);
  return kit_->sounds[static_cast<std::size_t>(k)].samples->bytes;
}

// The mixer is asked first. If setKit refuses, the function returns before kit_, the pads or any
// name is touched, so the window never shows a kit the output does not play. A null kit gives each
// pad voice its built-in sound at kBuiltInRate.
void KitCommands::useKit(std::shared_ptr<const KitSet> kit) {
  if (const auto& mixer = e_.audio.mixer(); mixer && !mixer->setKit(kit)) {
    e_.platform.messageBox(
        "The kit could not be changed now: the sound output still holds earlier kits.\n"
        "Try again in a moment.",
        kTitle);
    return;
  }
  kit_ = std::move(kit);
  // Pads without a voice are skipped, but their short names are still updated. padSoundItems can
  // hold fewer than kKitSize entries, hence the size check.
  for (int k = 0; k < kKitSize; ++k) {
    if (e_.padVoices[k]) {
      if (kit_) {
        const KitSound& s = kit_->sounds[static_cast<std::size_t>(k)];
        e_.padVoices[k]->useSound(s.samples, s.rate, soundPlacing(s), k);
      } else {
        e_.padVoices[k]->useSound(kitSamples(k), kBuiltInRate);
      }
    }
    e_.shortNames[k] = shortName(k);
    if (k < static_cast<int>(e_.padSoundItems.size()))
      e_.padSoundItems[k]->setCaption(chooserName(k));
  }
  std::vector<std::string> names;
  for (int k = 0; k < kKitSize; ++k) names.push_back(chooserName(k));
  // Only choosers whose list holds exactly kKitSize items get the new names; any other chooser's
  // items stay as they are.
  for (int c = 0; c < kChannels; ++c) {
    if (e_.soundChooser[c].listCount() == kKitSize) e_.soundChooser[c].replaceItems(names);
  }
  e_.pads.relabelPads();
  nameControls(e_);  // the pads' names and their labels' tooltips follow the new names
  showKitName();
}

void KitCommands::showKitName() {
  std::string caption = "Rytmora";
  if (kit_) {
    // A kit file's name, kept to one short line of plain characters.
    std::string name;
    // Only the first 80 bytes are taken. Control characters and DEL become spaces, so the title
    // stays on one line.
    for (char c : kit_->name.substr(0, 80)) {
      name += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c;
    }
    // Never cut inside a character: the last one, cut or not, goes whole.
    if (kit_->name.size() > 80) {
      // At 80 bytes the cut can fall inside a UTF-8 sequence. Continuation bytes (10xxxxxx) are
      // dropped first, then the lead byte (11xxxxxx) they followed. If bytes 79 and 80 are C3 A9
      // ("é"), A9 goes in the loop and C3 by the next check, so the title ends before the é.
      while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80)
        name.pop_back();
      if (!name.empty() && static_cast<unsigned char>(name.back()) >= 0xC0) name.pop_back();
    }
    caption += " \u2014 " + name;
  }
  // The platform is called only when the caption really changes.
  if (caption == e_.windowCaption) return;
  e_.windowCaption = caption;
  e_.platform.setWindowCaption(caption);
}

void KitCommands::adoptKit(std::shared_ptr<const KitSet> kit, const std::string& origin) {
  // A load still running is stopped first, so its result cannot replace this kit later.
  cancelLoading();
  useKit(std::move(kit));
  origin_ = origin;
  replaced_.clear();
}

bool KitCommands::loadKit(const std::string& path) {
  // Reads on the calling thread: no progress window and no cancel.
  KitLoadResult result = ry::loadKit(path, mixerRate());
  const bool ok = result.kit != nullptr;
  finishLoad(std::move(result), path);
  return ok;
}

void KitCommands::finishLoad(KitLoadResult result, const std::string& path) {
  // A cancelled load changes nothing and says nothing.
  if (result.cancelled) return;
  if (!result.kit) {
    e_.platform.messageBox("The kit was not loaded; the kit in use stays.\n" + result.error,
                           kTitle);
    return;
  }
  // The name is copied before the kit is moved into useKit. It is needed afterwards for the origin
  // test and for the notes message.
  const std::string name = result.kit->name;
  useKit(std::move(result.kit));
  // If the mixer refused the kit, kit_ is still the earlier one. Its origin and replacements are
  // then left alone.
  if (kit_ && kit_->name == name) {
    origin_ = path;
    replaced_.clear();
  }
  if (!result.notes.empty()) {
    e_.platform.messageBox(kitLoadedMessage(name, result.notes), kTitle);
  }
}

void KitCommands::startLoading(const std::string& path) {
  // A second load while one runs is ignored, not queued.
  if (worker_.joinable()) return;
  // The counters are reset before the thread starts, so the first poll cannot show the previous
  // load's progress or a stale cancel.
  progress_.done.store(0);
  progress_.total.store(0);
  progress_.cancel.store(false);
  workerDone_.store(false);
  workerPath_ = path;
  // The rate is read here on the window thread and copied into the thread, so the worker never
  // touches the mixer.
  const int rate = mixerRate();
  worker_ = std::thread([this, path, rate] {
    workerResult_ = ry::loadKit(path, rate, &progress_);
    // This release store pairs with the acquire load in pollLoading. Once done reads true there,
    // workerResult_ is fully written.
    workerDone_.store(true, std::memory_order_release);
  });
  e_.platform.beginBackgroundProgress("Loading the kit " + quoted(path) + "...");
  schedulePoll();
}

void KitCommands::schedulePoll() {
  // The callback re-arms itself every kPollMs until pollLoading returns false, which happens when
  // the load is finished, cancelled or gone.
  e_.platform.callLater(kPollMs, [this] {
    if (pollLoading()) schedulePoll();
  });
}

bool KitCommands::pollLoading() {
  if (!worker_.joinable()) return false;
  const bool done = workerDone_.load(std::memory_order_acquire);
  const int total = progress_.total.load();
  // The fraction read so far: 3 of 12 gives 0.25. With total still 0, nothing is known yet and 0
  // is shown.
  const double part = total > 0 ? static_cast<double>(progress_.done.load()) / total : 0.0;
  // Cancel wins even over a load that has just finished: the user asked for the old kit.
  if (!e_.platform.updateProgress(done ? 1.0 : part)) {
    cancelLoading();
    return false;
  }
  if (!done) return true;
  // The thread has finished its work, so this join does not block for long. The result is then
  // applied here, on the window thread.
  worker_.join();
  e_.platform.endProgress();
  finishLoad(std::move(workerResult_), workerPath_);
  // The moved-from result is reset so no part of the loaded kit lingers in the member.
  workerResult_ = {};
  return false;
}

void KitCommands::cancelLoading() {
  if (!worker_.joinable()) return;
  progress_.cancel.store(true);
  worker_.join();
  e_.platform.endProgress();
  // The discarded result is dropped; the kit in use stays.
  workerResult_ = {};
}

bool KitCommands::replaceSound(int place, const std::string& file) {
  // The new kit is built from kit_, which is null for the built-in kit, with only the given place
  // changed.
  KitLoadResult result = replaceKitSound(kit_, place, file, mixerRate());
  if (!result.kit) {
    e_.platform.messageBox("The sound was not replaced; the kit in use stays.\n" + result.error,
                           kTitle);
    return false;
  }
  useKit(std::move(result.kit));
  // The file is recorded after useKit, from the sound's source in the new kit, so extrasLines can
  // name it when a beat is saved.
  replaced_[place] = kit_->sounds[static_cast<std::size_t>(place)].source;
  return true;
}

bool KitCommands::saveKitAs(const std::string& folder) {
  std::string why;
  // With no kit loaded, the built-in kit is what gets written.
  const KitSet& kit = kit_ ? *kit_ : *builtInKitSet();
  if (!saveKitFolder(kit, folder, why)) {
    e_.platform.messageBox("Could not save the kit in " + quoted(folder) + ".\n" + why + ".",
                           kTitle);
    return false;
  }
  // The saved folder is now where the kit comes from, so a beat saved later names it.
  origin_ = folder;
  replaced_.clear();
  return true;
}

std::string KitCommands::kitDialogFolder() {
  // The error_code form keeps is_directory from throwing on paths it cannot check.
  std::error_code ec;
  // The folder stored by the last Load Kit is used only if it still exists. Otherwise the first
  // existing kits folder is used, and "" when none exists.
  const std::string last = e_.platform.readSetting(kTitle, kSettingsSection, kLastKitFolder, "");
  if (!last.empty() && std::filesystem::is_directory(last, ec)) return last;
  for (const std::string& folder : e_.installedKits.folders) {
    if (std::filesystem::is_directory(folder, ec)) return folder;
  }
  return "";
}

void KitCommands::loadKitCommand() {
  const std::string path =
      e_.platform.openFileDialog({"Kits (rytmora-kit.txt, drumkit.xml, *.sfz, *.h2drumkit)",
                                  "rytmora-kit.txt;drumkit.xml;*.sfz;*.h2drumkit"},
                                 "Load Kit", kitDialogFolder());
  if (path.empty()) return;
  // The next Load Kit opens where the kits are: a kit folder's file is one folder down.
  namespace fs = std::filesystem;
  const fs::path chosen(path);
  const std::string file = chosen.filename().string();
  // Choosing /kits/Rock/drumkit.xml stores /kits, and /kits/rock.h2drumkit also stores /kits.
  // Either way the next dialog opens among the kits, not inside one kit.
  const fs::path folder = file == "drumkit.xml" || file == kKitFileName
                              ? chosen.parent_path().parent_path()
                              : chosen.parent_path();
  if (!folder.empty())
    e_.platform.writeSetting(kTitle, kSettingsSection, kLastKitFolder, folder.string());
  startLoading(path);
}

std::vector<std::string> KitCommands::placeNames() const {
  std::vector<std::string> names;
  // Places are shown 1-based: place 0 is "1 " followed by its short name.
  for (int k = 0; k < kKitSize; ++k) names.push_back(std::to_string(k + 1) + " " + shortName(k));
  return names;
}

std::optional<int> KitCommands::askReplacePlace() {
  const auto chosen =
      e_.platform.chooseItem("Replace Sound", "Which sound is replaced?", placeNames());
  // An index outside the kit's places counts as no choice, just like a cancel.
  if (!chosen || *chosen < 0 || *chosen >= kKitSize) return std::nullopt;
  return *chosen;
}

void KitCommands::replaceSoundCommand() {
  const auto place = askReplacePlace();
  if (!place) return;
  const std::string file = e_.platform.openFileDialog(
      {"Sounds (*.wav, *.flac, *.ogg, *.aiff)", "*.wav;*.flac;*.ogg;*.aif;*.aiff"},
      "Replace Sound " + std::to_string(*place + 1), "");
  if (file.empty()) return;
  replaceSound(*place, file);
}

void KitCommands::saveKitAsCommand() {
  const std::string name = e_.platform.saveFileDialog({"Kit folder", "*"}, "");
  if (name.empty()) return;
  saveKitAs(name);
}

void KitCommands::builtInKitCommand() {
  // A load still running is cancelled first, so it cannot land after the return to the built-in
  // kit.
  cancelLoading();
  useKit(nullptr);
  origin_.clear();
  replaced_.clear();
}

std::vector<std::string> KitCommands::extrasLines(const std::string& beatPath) const {
  if (!kit_) return {};
  return kitSectionLines(kit_->name, origin_, replaced_, beatPath);
}

std::vector<std::string> KitCommands::soundsFromOutside(const std::string& beatPath) const {
  std::vector<std::string> out;
  if (!kit_) return out;
  // No beat file yet: only the kit's folder counts.
  std::string beatFolder;
  if (!beatPath.empty()) {
    beatFolder = std::filesystem::path(beatPath).parent_path().string();
    // A beat path with no folder part, such as "beat.txt", means the current folder.
    if (beatFolder.empty()) beatFolder = ".";
  }
  const std::string kitFolder = kitFolderOf(origin_);
  for (const auto& [place, file] : replaced_) {
    // A project's sound travels in it already; only files on disk are brought from elsewhere.
    if (kit_->sounds[static_cast<std::size_t>(place)].fileBytes) continue;
    if (!liesInFolder(file, beatFolder) && !liesInFolder(file, kitFolder)) out.push_back(file);
  }
  return out;
}

void KitCommands::applyExtrasLines(const std::vector<std::string>& lines,
                                   const std::string& beatPath) {
  // Any load on its thread is stopped first, so it cannot overwrite the beat's kit when it
  // finishes.
  cancelLoading();
  const KitSection section = parseKitSection(lines, beatPath);
  if (section.builtIn()) {
    // Saved with the built-in kit.
    if (kit_) builtInKitCommand();
    return;
  }
  KitLoadResult result = loadKitSection(section, mixerRate());
  // Any error drops the whole section: the user is told, and the built-in kit is used rather than
  // part of the kit.
  if (!result.error.empty()) {
    e_.platform.messageBox(kitFallbackMessage(beatPath, result.error), kTitle);
    builtInKitCommand();
    return;
  }
  useKit(result.kit);
  // What was taken: the first of each list's paths that was there.
  const std::string origin = firstPresent(section.origins);
  // A section that names the built-in kit as its origin leaves origin_ empty, as builtInKitCommand
  // does.
  origin_ = origin == "built-in" ? "" : origin;
  replaced_.clear();
  for (const KitSectionSound& sound : section.replaced)
    replaced_[sound.place] = firstPresent(sound.files);
  if (!result.notes.empty()) e_.platform.messageBox(kitNotesMessage(result.notes), kTitle);
}

}  // namespace ry
