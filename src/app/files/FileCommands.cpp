// Pattern and song files through the window: the orders below are the ones the controls'
// cascades need (tempo first, then each row's box, dots and sliders).
#include "app/files/FileCommands.h"

#include <filesystem>
#include <vector>

#include "app/window/Edit.h"
#include "files/AtomicFile.h"
#include "files/BeatFileRead.h"
#include "files/FileDialogs.h"
#include "files/PatternFile.h"
#include "files/SongFile.h"

namespace ry {

namespace {
const char* const kTitle = "Rytmora";

// Every message about a file says first what the user can act on, then, on a line of its own,
// what exactly is wrong.
void complain(Platform& platform, const std::string& headline, const std::string& detail) {
  // fileMessage puts the headline first and the detail on a line of its own.
  platform.messageBox(fileMessage(headline, detail), kTitle);
}

std::string quoted(const std::string& path) {
  return "\"" + path + "\"";
}

// Writes through writeFileAtomically and reports any failure itself, so callers only need the bool
// it returns.
bool saveChecked(Platform& platform, const std::string& path, const std::string& kind,
                 const std::vector<std::uint8_t>& bytes) {
  std::string why;
  if (writeFileAtomically(path, bytes, &why)) return true;
  complain(platform, "Could not save the " + kind + " file " + quoted(path) + ".", why);
  return false;
}
}  // namespace

void FileCommands::openPattern() {
  e_.platform.doEvents();
  const std::string path =
      showOpenDialog(e_.platform, "Rytmora Pattern (*.drm)|*.drm|", "Open Rytmora Files", "");
  if (path.empty()) return;
  readPattern(path);
}

void FileCommands::savePatternAs() {
  // The length 26 keeps the zero separator: 20 characters of description, the zero, then the
  // 5-character pattern.
  std::string name = showSaveDialog(e_.platform, std::string("Drum Pattern (*.drm)\0*.drm", 26),
                                    kSaveDialogFlags, "");
  if (name.empty()) return;
  name = ensureExtension(name, ".drm");
  // The recent list, the remembered file name and its label change only after a successful write.
  if (!writePattern(name)) return;
  e_.recent.add(name);
  e_.lastFileName = name;
  e_.fileNameLabel.setCaption(e_.lastFileName);
}

void FileCommands::openSong() {
  e_.platform.doEvents();
  const std::string path =
      showOpenDialog(e_.platform, "Rytmora Song (*.sng)|*.sng|", "Open Rytmora Files", "");
  if (path.empty()) return;
  readSong(path);
}

void FileCommands::saveSongAs() {
  std::string name = showSaveDialog(e_.platform, std::string("Drum Pattern (*.sng)\0*.sng", 26),
                                    kSaveDialogFlags, "");
  if (name.empty()) return;
  name = ensureExtension(name, ".sng");
  if (!writeSong(name)) return;
  e_.recent.add(name);
  e_.lastFileName = name;
  e_.fileNameLabel.setCaption(e_.lastFileName);
}

bool FileCommands::writePattern(const std::string& path) {
  PatternFileData file;
  file.wavesPath = e_.wavesPath;
  // The tempo is stored as the slider's raw value, which applyPattern sets back on the same
  // slider.
  file.tempo = static_cast<std::int16_t>(e_.tempoSlider.value());
  for (int i = 0; i < kChannels; ++i) {
    file.channels[i].record = e_.channels[i];
    file.channels[i].volume = e_.volumeSlider[i].value();
    file.channels[i].pan = e_.panSlider[i].value();
    file.channels[i].pitch = e_.pitchSlider[i].value();
  }
  file.padMap = e_.padMap;
  if (!saveChecked(e_.platform, path, "pattern", encodePatternFile(file))) return false;
  // Extras are written only after the main file is saved. A failure there is reported on its own
  // and does not undo the save.
  writeExtras(path, BeatFileKind::kPattern);
  return true;
}

bool FileCommands::readPattern(const std::string& path) {
  const PatternRead read = readPatternFile(path);
  // A file that cannot be read leaves the editor untouched and shows the reader's own message.
  if (!read.file) {
    e_.platform.messageBox(read.error, kTitle);
    return false;
  }
  const auto& file = read.file;
  // Extras are read before anything is applied. applyPattern must run before applyExtras because
  // it sets storedSlot_, which the groove section is applied to.
  const BeatExtras extras = readExtras(path);
  applyPattern(*file, path);
  extrasOrigin_ = path;
  extrasFile_ = extrasPathFor(path);
  applyExtras(extras, BeatFileKind::kPattern);
  e_.recent.add(path);
  return true;
}

void FileCommands::applyPattern(const PatternFileData& file, const std::string& path) {
  // The tempo goes first, and the clock takes it up before any row is rebuilt.
  e_.tempoSlider.setValue(file.tempo);
  e_.clock.changeTempo();
  for (int i = 0; i < kChannels; ++i) {
    Channel& ch = e_.channels[i];
    ch = file.channels[i].record;
    e_.drawEmptyRow(i);
    // Only an active value of exactly kTrue switches the row on; any other value leaves it off.
    e_.channelSwitch[i].setValue(ch.active == kTrue ? 1 : 0);
    e_.gridRow[i].setFillColor(kRed);
    for (int j = 0; j < kSteps; ++j) {
      // Any positive stored value is drawn and normalised to 1, the value toggleStep tests for. So
      // a file holding 2 still toggles off on the first click.
      if (ch.stepOn[j] > 0) {
        e_.drawStepDot(i, ch.stepX[j], kRed);
        ch.stepOn[j] = 1;
      }
    }
    e_.volumeSlider[i].setValue(file.channels[i].volume);
    e_.panSlider[i].setValue(file.channels[i].pan);
    e_.pitchSlider[i].setValue(file.channels[i].pitch);
  }
  e_.padMap = file.padMap;
  storedSlot_ = -1;
  // The pattern goes into the first slot whose stored field is exactly kFalse. When there is none,
  // storedSlot_ stays -1 and no slot button or play mode changes.
  for (int s = 0; s < kSlots; ++s) {
    if (e_.patternSlots[s].stored != kFalse) continue;
    storedSlot_ = s;
    for (int j = 0; j < kChannels; ++j)
      e_.patternSlots[s].soundIndex[j] = e_.channels[j].soundIndex;
    e_.patternSlots[s].wavesPath = file.wavesPath;
    e_.patternSlots[s].sourceFile = path;
    // The slot button is clicked only after the slot holds the sound indices, waves path and
    // source file.
    e_.slotButton[s].click();
    e_.playModeOption[0].setValue(true);
    break;
  }
  // Pad labels are refreshed last, after padMap and every channel are in place.
  e_.pads.relabelPads();
}

bool FileCommands::writeSong(const std::string& path) {
  if (!saveChecked(e_.platform, path, "song", songBytes())) return false;
  writeExtras(path, BeatFileKind::kSong);
  return true;
}

void FileCommands::applySongWithExtras(const SongFileData& file, const BeatExtras& extras,
                                       const std::string& path) {
  applySong(file, path);
  extrasOrigin_ = path;
  extrasFile_ = path;
  applyExtras(extras, BeatFileKind::kSong);
}

std::vector<std::uint8_t> FileCommands::songBytes() {
  SongFileData file;
  file.tempo = static_cast<std::int16_t>(e_.tempoSlider.value());
  file.entries = e_.songList.items();
  // Each stored slot first has its button clicked and then takes the editor's current waves path,
  // so the copy below holds whatever that leaves in the slot.
  for (int s = 0; s < kSlots; ++s) {
    if (e_.patternSlots[s].stored == kTrue) {
      e_.slotButton[s].click();
      e_.patternSlots[s].wavesPath = e_.wavesPath;
    }
    file.slots[s] = e_.patternSlots[s];
  }
  return encodeSongFile(file);
}

bool FileCommands::readSong(const std::string& path) {
  const SongRead read = readSongFile(path);
  if (!read.file) {
    e_.platform.messageBox(read.error, kTitle);
    return false;
  }
  const auto& file = read.file;
  const BeatExtras extras = readExtras(path);
  applySong(*file, path);
  extrasOrigin_ = path;
  extrasFile_ = extrasPathFor(path);
  applyExtras(extras, BeatFileKind::kSong);
  e_.recent.add(path);
  return true;
}

void FileCommands::applySong(const SongFileData& file, const std::string& path) {
  // The list is cleared before the tempo changes and refilled after the clock has taken the new
  // tempo.
  e_.songList.clear();
  e_.tempoSlider.setValue(file.tempo);
  e_.clock.changeTempo();
  e_.songList.addItems(file.entries);
  // All slots are replaced by the file's. Only stored slots are enabled and painted yellow here;
  // the others keep the button state they had.
  e_.patternSlots = file.slots;
  for (int s = 0; s < kSlots; ++s) {
    if (e_.patternSlots[s].stored != kTrue) continue;
    e_.slotButton[s].setEnabled(true);
    e_.slotButton[s].setBackColor(kYellow);
  }
  // Unlike applyPattern, applySong also sets the session's file name and its label.
  e_.lastFileName = path;
  e_.fileNameLabel.setCaption(path);
  e_.playModeOption[1].setValue(true);
}

BeatExtras FileCommands::extrasOfEditor(BeatFileKind kind, const std::string& beatPath) const {
  BeatExtras extras;
  // A kit section is written only when the kits give lines for it. applyExtras treats a missing
  // kit section as the built-in kit.
  if (auto lines = e_.kits.extrasLines(beatPath); !lines.empty()) {
    extras.put({"kit", std::move(lines)});
  }
  if (auto groove =
          kind == BeatFileKind::kPattern ? e_.grooves.patternSection() : e_.grooves.songSection())
    extras.put(std::move(*groove));
  return extras;
}

void FileCommands::applyExtras(const BeatExtras& extras, BeatFileKind kind) {
  // A beat without a kit section was saved with the built-in kit, so it gets that kit back.
  const ExtrasSection* kit = extras.find("kit");
  // A missing kit section passes an empty list, the same as a kit section with no lines.
  e_.kits.applyExtrasLines(kit ? kit->lines : std::vector<std::string>{}, extrasOrigin_);
  const ExtrasSection* groove = extras.find("groove");
  // A pattern's groove goes to the slot applyPattern chose, which may be -1. A song's groove goes
  // through applySongSection with no slot.
  if (kind == BeatFileKind::kPattern) {
    e_.grooves.applyPatternSection(groove, extrasFile_, storedSlot_);
  } else {
    e_.grooves.applySongSection(groove, extrasFile_);
  }
}

void FileCommands::writeExtras(const std::string& beatPath, BeatFileKind kind) {
  const std::string extrasPath = extrasPathFor(beatPath);
  const BeatExtras extras = extrasOfEditor(kind, beatPath);
  std::string why;
  if (extras.empty()) {
    std::error_code ec;
    // symlink_status looks at the name itself rather than any link target. So a link, a folder or
    // a missing name is left alone, and only a plain extras file is removed.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(extrasPath, ec))) return;
    // remove returns false without an error when there was nothing to remove, which counts as
    // success. Only a real error reaches the message.
    if (std::filesystem::remove(extrasPath, ec) || !ec) return;
    why = ec.message();
  } else {
    const std::string text = encodeBeatExtras(extras);
    // The text is written as the raw bytes of its characters, atomically like the main file.
    if (writeFileAtomically(
            extrasPath, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, &why))
      return;
  }
  complain(e_.platform,
           "The file was saved, but not what goes beside it in " + quoted(extrasPath) + ".", why);
}

BeatExtras FileCommands::readExtras(const std::string& beatPath) {
  ExtrasRead read = readExtrasBeside(beatPath);
  // A note about the extras is shown, but whatever extras could be read are still returned and
  // applied.
  if (!read.note.empty()) e_.platform.messageBox(read.note, kTitle);
  return std::move(read.extras);
}

}  // namespace ry
