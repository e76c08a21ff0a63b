// Pattern and song files through the window: the orders below are the ones the controls'
// cascades need (tempo first, then each row's box, dots and sliders).
#include "files/FileCommands.h"

#include <vector>

#include "app/Edit.h"
#include "files/AtomicFile.h"
#include "files/FileDialogs.h"
#include "files/PatternFile.h"
#include "files/SongFile.h"

namespace ry {

namespace {
const char* const kTitle = "Rytmora";

// Gives, for example, 'Could not open the pattern file "a.drm": file is too large.' in a box
// titled kTitle.
void complain(Platform& platform, const std::string& what, const std::string& path,
              const std::string& why) {
  platform.messageBox(what + " \"" + path + "\": " + why + ".", kTitle);
}

// Reads and checks a whole file; on any fault the user is told and nothing is returned.
template <class Decode>
auto readChecked(Platform& platform, const std::string& path, const std::string& kind,
                 Decode decode) {
  std::string bytes, why;
  // A default Parsed, whose value is empty, so the read-failure return below hands back no file.
  decltype(decode(std::span<const std::uint8_t>())) parsed;
  if (!readWholeFile(path, bytes, &why)) {
    complain(platform, "Could not open the " + kind, path, why);
    return parsed.value;
  }
  parsed = decode({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  // The failure returns the same empty value. The user has already been told, and callers only
  // test for a value.
  if (!parsed.value) complain(platform, "Could not open the " + kind, path, parsed.error);
  return parsed.value;
}

bool saveChecked(Platform& platform, const std::string& path, const std::string& kind,
                 const std::vector<std::uint8_t>& bytes) {
  std::string why;
  // A synced atomic save. On failure the old file is left as it was, and the user sees the reason.
  if (writeFileAtomically(path, bytes, &why)) return true;
  complain(platform, "Could not save the " + kind, path, why);
  return false;
}
}  // namespace

void FileCommands::OpenPattern() {
  e_.platform.doEvents();
  const std::string path =
      ShowOpenDialog(e_.platform, "Rytmora Pattern (*.drm)|*.drm|", "Open Rytmora Files", "");
  // An empty path ends the command with nothing read.
  if (path.empty()) return;
  ReadPattern(path);
}

void FileCommands::SavePatternAs() {
  // The explicit length 26 keeps the embedded '\0' that separates the filter's label (20
  // characters) from its pattern "*.drm" (5). Built from the literal alone, the string would stop
  // at that '\0'.
  std::string name = ShowSaveDialog(e_.platform, std::string("Drum Pattern (*.drm)\0*.drm", 26),
                                    kSaveDialogFlags, "");
  if (name.empty()) return;
  name = EnsureExtension(name, ".drm");
  // The name and its label change only after a save that succeeded, so a failed save leaves the
  // previous name shown.
  if (!WritePattern(name)) return;
  e_.LastFileName = name;
  e_.Label5.setCaption(e_.LastFileName);
}

void FileCommands::OpenSong() {
  e_.platform.doEvents();
  const std::string path =
      ShowOpenDialog(e_.platform, "Rytmora Song (*.sng)|*.sng|", "Open Rytmora Files", "");
  if (path.empty()) return;
  ReadSong(path);
}

void FileCommands::SaveSongAs() {
  std::string name = ShowSaveDialog(e_.platform, std::string("Drum Pattern (*.sng)\0*.sng", 26),
                                    kSaveDialogFlags, "");
  if (name.empty()) return;
  name = EnsureExtension(name, ".sng");
  if (!WriteSong(name)) return;
  e_.LastFileName = name;
  e_.Label5.setCaption(e_.LastFileName);
}

bool FileCommands::WritePattern(const std::string& path) {
  PatternFileData file;
  file.wavesPath = e_.WavesPath;
  // The tempo scrollbar's value is narrowed to the file's 16-bit field.
  file.tempo = static_cast<std::int16_t>(e_.HScroll2.value());
  for (int i = 0; i < kChannels; ++i) {
    file.channels[i].record = e_.Channels[i];
    file.channels[i].volume = e_.SldVolume[i].value();
    file.channels[i].pan = e_.SldPan[i].value();
    file.channels[i].pitch = e_.SldFrequency[i].value();
  }
  file.padMap = e_.PadMap;
  return saveChecked(e_.platform, path, "pattern file", encodePatternFile(file));
}

bool FileCommands::ReadPattern(const std::string& path) {
  const auto file = readChecked(e_.platform, path, "pattern file", decodePatternFile);
  if (file) ApplyPattern(*file, path);
  return file.has_value();
}

void FileCommands::ApplyPattern(const PatternFileData& file, const std::string& path) {
  // The tempo is set and the clock's frequency changed before any row is touched.
  e_.HScroll2.setValue(file.tempo);
  e_.clock.ChangeFrequency();
  for (int i = 0; i < kChannels; ++i) {
    Channel& ch = e_.Channels[i];
    ch = file.channels[i].record;
    e_.DrawEmptyGrid(i);
    e_.Check1[i].setValue(ch.Active == kTrue ? 1 : 0);
    e_.Picture2[i].setFillColor(kRed);
    for (int j = 0; j < kSteps; ++j) {
      // Any positive step value is drawn as a dot and stored back as 1. Zero and negative values
      // are left as read.
      if (ch.StepOn[j] > 0) {
        e_.DrawStepDot(i, ch.StepX[j], kRed);
        ch.StepOn[j] = 1;
      }
    }
    e_.SldVolume[i].setValue(file.channels[i].volume);
    e_.SldPan[i].setValue(file.channels[i].pan);
    e_.SldFrequency[i].setValue(file.channels[i].pitch);
  }
  e_.PadMap = file.padMap;
  // Only the first slot whose Stored is kFalse takes the pattern, its button is clicked and
  // pattern mode set. When every slot is taken, none of this happens.
  for (int s = 0; s < kSlots; ++s) {
    if (e_.PatternSlots[s].Stored != kFalse) continue;
    for (int j = 0; j < kChannels; ++j)
      e_.PatternSlots[s].SoundIndex[j] = e_.Channels[j].SoundIndex;
    e_.PatternSlots[s].WavesPath = file.wavesPath;
    e_.PatternSlots[s].SourceFile = path;
    e_.PatBut[s].click();
    e_.Mode[0].setValue(true);
    break;
  }
  e_.pads.RelabelAll();
}

bool FileCommands::WriteSong(const std::string& path) {
  SongFileData file;
  file.tempo = static_cast<std::int16_t>(e_.HScroll2.value());
  file.entries = e_.List1.items();
  // Before a stored slot is copied, its button is clicked and its WavesPath set to the current
  // one, so the file records the present waves path for every stored slot.
  for (int s = 0; s < kSlots; ++s) {
    if (e_.PatternSlots[s].Stored == kTrue) {
      e_.PatBut[s].click();
      e_.PatternSlots[s].WavesPath = e_.WavesPath;
    }
    file.slots[s] = e_.PatternSlots[s];
  }
  return saveChecked(e_.platform, path, "song file", encodeSongFile(file));
}

bool FileCommands::ReadSong(const std::string& path) {
  const auto file = readChecked(e_.platform, path, "song file", decodeSongFile);
  if (file) ApplySong(*file, path);
  return file.has_value();
}

void FileCommands::ApplySong(const SongFileData& file, const std::string& path) {
  // The list is emptied first, so the song's entries replace the old ones rather than following
  // them.
  e_.List1.clear();
  e_.HScroll2.setValue(file.tempo);
  e_.clock.ChangeFrequency();
  for (const auto& entry : file.entries) e_.List1.addItem(entry);
  // All slots are replaced at once. Only those stored as kTrue get their button enabled and
  // coloured yellow; the buttons of the other slots are left as they were.
  e_.PatternSlots = file.slots;
  for (int s = 0; s < kSlots; ++s) {
    if (e_.PatternSlots[s].Stored != kTrue) continue;
    e_.PatBut[s].setEnabled(true);
    e_.PatBut[s].setBackColor(kYellow);
  }
  e_.LastFileName = path;
  e_.Label5.setCaption(path);
  e_.Mode[1].setValue(true);
}

}  // namespace ry
