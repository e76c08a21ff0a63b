// The installed kits. A preview reads one sample only: the kit's file names it, it is checked
// and read as the loader would (inside the kit's folder, or from the archive in memory), decoded
// at the mixer's rate and handed to the preview's own voice.
#include "app/kits/InstalledKits.h"

#include <algorithm>
#include <filesystem>

#include "app/window/Edit.h"
#include "files/AtomicFile.h"
#include "files/KitArchive.h"
#include "files/KitLoader.h"
#include "files/KitReaders.h"
#include "files/MessageText.h"
#include "sound/AudioOutput.h"
#include "sound/SoundDecode.h"
#include "sound/SoundDevice.h"
#include "sound/Voice.h"

namespace fs = std::filesystem;

namespace ry {

// The folders searched are worked out once, at construction, from the environment.
InstalledKits::InstalledKits(Edit& edit)
    : folders(kitFolders(kitFolderPlacesOfEnvironment())), e_(edit) {}

InstalledKits::~InstalledKits() = default;

// Rescans the folders and forgets the cached instrument list, so the next readInstruments reads
// again.
void InstalledKits::search() {
  search_ = findKits(folders);
  listed_ = -1;
  instruments_.clear();
}

// Empty for an index out of range; otherwise the name, an archive mark, a dash and the folder.
std::string InstalledKits::entryText(int i) const {
  if (i < 0 || i >= static_cast<int>(kits().size())) return {};
  const FoundKit& k = kits()[static_cast<std::size_t>(i)];
  return k.name + (k.archive ? " (archive)" : "") + " \u2014 " + k.folder;
}

bool InstalledKits::readInstruments(int i, std::string& error) {
  // Caches by kit index: asking again for the kit last read succeeds without reading. listed_ is
  // set only on success, so a failed kit is read again next time while the previous kit's list
  // stays valid.
  if (i == listed_) return true;
  if (i < 0 || i >= static_cast<int>(kits().size())) {
    error = "There is no such kit.";
    return false;
  }
  const FoundKit& k = kits()[static_cast<std::size_t>(i)];
  std::string text, why;
  // An archive's kit text comes from the archive; a folder's is its drumkit.xml, read up to
  // kMaxKitTextBytes.
  const bool read = k.archive ? readArchiveKitText(k.path, text, why)
                              : readWholeFile((fs::path(k.path) / "drumkit.xml").string(), text,
                                              &why, kMaxKitTextBytes);
  if (!read) {
    error = "The kit " + quotedForMessage(k.path, 300) + " could not be read: " + why + ".";
    return false;
  }
  const Parsed<KitPlan> plan = readHydrogenKit(text);
  if (!plan.value) {
    error = "The kit " + quotedForMessage(k.path, 300) + " is damaged: " + plan.error + ".";
    return false;
  }
  // The old list is dropped only once reading and parsing have both succeeded.
  instruments_.clear();
  auto add = [this](const KitPlace& place) {
    if (place.filled) instruments_.push_back({place.name, place.file, place.gain, place.pan});
  };
  // Filled places first, then the extra ones: this order is what index j in preview refers to.
  for (const KitPlace& place : plan.value->places) add(place);
  for (const KitPlace& place : plan.value->extra) add(place);
  listed_ = i;
  return true;
}

std::vector<std::string> InstalledKits::instruments(int i, std::string& error) {
  if (!readInstruments(i, error)) return {};
  std::vector<std::string> names;
  // Names in the same order as instruments_, so the window's index j matches preview's.
  for (const Instrument& in : instruments_) names.push_back(in.name);
  return names;
}

bool InstalledKits::preview(int i, int j, std::string& error) {
  if (!readInstruments(i, error)) return false;
  if (j < 0 || j >= static_cast<int>(instruments_.size())) {
    error = "There is no such instrument.";
    return false;
  }
  const FoundKit& k = kits()[static_cast<std::size_t>(i)];
  const Instrument& in = instruments_[static_cast<std::size_t>(j)];
  std::string bytes, why;
  bool read = false;
  if (k.archive) {
    std::string plain = in.file;
    // Backslashes become '/' and the path is normalized before the archive lookup:
    // "samples\kick.wav" becomes "samples/kick.wav", and "a/../b.wav" becomes "b.wav".
    std::replace(plain.begin(), plain.end(), '\\', '/');
    read = readArchiveSample(k.path, fs::path(plain).lexically_normal().string(), bytes, why);
  } else {
    // An empty result means the file was refused and read stays false; otherwise the read is
    // capped at kMaxSampleFileBytes.
    const std::string file = resolveInsideFolder(k.path, in.file, why);
    read = !file.empty() && readWholeFile(file, bytes, &why, kMaxSampleFileBytes);
  }
  const std::string name = quotedForMessage(in.name, 100);
  if (!read) {
    error = "The sound " + name + " could not be read: " + why + ".";
    return false;
  }
  const int rate = e_.kits.mixerRate();
  // Decoded at the mixer's rate with the instrument's own gain and pan, as the loader would play
  // it.
  auto samples = decodeKitSound({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                                rate, in.gain, in.pan, why);
  if (!samples) {
    error = "The sound " + name + " could not be played: " + why + ".";
    return false;
  }
  // The voice is made on the first preview and kept for later ones.
  if (!voice_) {
    AudioOutput root(e_.audio);
    SoundDevice device = root.createDevice("");
    voice_ = e_.sounds.makeKitVoice(device, 0);
  }
  // When no voice could be made, each preview reports it and the next one tries again, since
  // voice_ is still empty.
  if (!voice_) {
    error = "There is no sound output to play it on.";
    return false;
  }
  // Stopping, replacing the sound and rewinding makes a new preview cut off the one still playing.
  voice_->stop();
  voice_->useSound(std::move(samples), rate);
  voice_->setPosition(0);
  voice_->play();
  return true;
}

// An index out of range is ignored; a valid one starts the kit loader on the kit's path.
void InstalledKits::choose(int i) {
  if (i < 0 || i >= static_cast<int>(kits().size())) return;
  e_.kits.startLoading(kits()[static_cast<std::size_t>(i)].path);
}

void InstalledKits::open() {
  // The kits are searched afresh each time the dialog opens; with none found, the searched folders
  // and notes are shown instead of the dialog.
  search();
  if (kits().empty()) {
    std::string text = "No installed kits were found. Kits are looked for in:";
    for (const std::string& f : folders) text += "\n" + quotedForMessage(f, 300);
    for (const std::string& n : notes()) text += "\n" + n;
    e_.platform.messageBox(boundedMessage(text), "Installed Kits");
    return;
  }
  const std::optional<int> chosen = e_.platform.installedKitsDialog(*this);
  // The preview stops as the dialog closes, whether or not a kit was chosen.
  if (voice_) voice_->stop();
  if (chosen) choose(*chosen);
}

}  // namespace ry
