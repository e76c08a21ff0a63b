// Opening a beat without the window: the file and its extras read with the window's readers and
// messages, then the window's opening rules applied to plain data (sequence::openPattern,
// openSong), in the order the window applies them: the file, then the kit, then the groove; a
// pattern's own sounds are chosen first, while its channels are off.
#include "document/BeatDocument.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "files/BeatFileRead.h"
#include "files/GrooveText.h"
#include "files/KitLoader.h"
#include "files/KitSection.h"
#include "files/ProjectFile.h"
#include "files/ProjectRead.h"
#include "sequencer/StepSequence.h"

namespace ry {

namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool endsWith(const std::string& s, const std::string& tail) {
  const std::string l = lower(s);
  return l.size() > tail.size() && l.compare(l.size() - tail.size(), tail.size(), tail) == 0;
}

std::string quoted(const std::string& s) {
  return "\"" + s + "\"";
}

// "A 1".."B 8": what the slot's button shows.
std::string slotCaption(int s) {
  return std::string(1, s < 8 ? 'A' : 'B') + " " + std::to_string(s % 8 + 1);
}

sequence::OpenedPattern openedPatternOf(const PatternFileData& file) {
  sequence::OpenedPattern out;
  out.tempoSlider = file.tempo;
  for (int c = 0; c < kChannels; ++c) {
    const PatternChannel& from = file.channels[c];
    sequence::OpenedRow& row = out.rows[c];
    row.active = from.record.active;
    row.hasSound = !from.record.soundPath.empty();
    row.soundIndex = from.record.soundIndex;
    row.stepOn = from.record.stepOn;
    row.volume = from.volume;
    row.pan = from.pan;
    row.pitch = from.pitch;
  }
  return out;
}

std::vector<std::int16_t> songSlotsOf(const std::vector<std::string>& entries) {
  std::vector<std::int16_t> song;
  song.reserve(entries.size());
  for (const std::string& entry : entries)
    song.push_back(static_cast<std::int16_t>(songEntrySlot(entry)));
  return song;
}

// The song's slots take the grooves of the extras' "groove" section; a damaged one is left out.
void applySongGrooves(BeatDocument& doc, const BeatExtras& extras, const std::string& extrasPath) {
  const ExtrasSection* section = extras.find("groove");
  if (!section) return;
  SongGrooveParse parsed = parseSongGrooveLines(section->lines);
  if (!parsed.grooves) {
    doc.notes.push_back(songGroovesDamagedMessage(extrasPath, parsed.error));
    return;
  }
  for (int s = 0; s < kPlaySlots && s < kGrooveSlots; ++s)
    doc.beat.state.slotBank[s].groove = (*parsed.grooves)[static_cast<std::size_t>(s)];
}

// The kit a beat's extras name; one that cannot be loaded leaves the built-in kit, and says so.
void applyKitSection(BeatDocument& doc, const BeatExtras& extras, const std::string& beatPath,
                     int rate) {
  const ExtrasSection* section = extras.find("kit");
  if (!section) return;
  const KitSection kit = parseKitSection(section->lines, beatPath);
  if (kit.builtIn()) return;
  KitLoadResult loaded = loadKitSection(kit, rate);
  if (!loaded.error.empty()) {
    doc.notes.push_back(kitFallbackMessage(beatPath, loaded.error));
    return;
  }
  doc.kit = std::move(loaded.kit);
  if (!loaded.notes.empty()) doc.notes.push_back(kitNotesMessage(loaded.notes));
}

void addKitSources(BeatDocument& doc) {
  if (!doc.kit) return;
  std::error_code ec;
  if (std::filesystem::is_regular_file(doc.kit->origin, ec) &&
      std::find(doc.sources.begin(), doc.sources.end(), doc.kit->origin) == doc.sources.end())
    doc.sources.push_back(doc.kit->origin);
  for (const KitSound& s : doc.kit->sounds) {
    if (s.source.empty() || s.fileBytes) continue;
    if (std::find(doc.sources.begin(), doc.sources.end(), s.source) == doc.sources.end())
      doc.sources.push_back(s.source);
  }
}

DocumentOpen refused(const BeatDocument& doc, const std::string& error) {
  DocumentOpen out;
  for (const std::string& note : doc.notes) out.error += note + "\n";
  out.error += error;
  return out;
}

}  // namespace

DocumentOpen openBeatDocument(const std::string& path, const DocumentOptions& options) {
  BeatDocument doc;
  doc.beat.state = sequence::freshState();
  const bool keepOwnKit = options.kitOverride.empty();
  const std::string extrasPath = extrasPathFor(path);
  std::error_code ec;

  if (endsWith(path, kProjectExtension)) {
    doc.kind = BeatFileKind::kSong;
    doc.project = true;
    ProjectRead read = readProject(path, options.sampleRate);
    if (!read.contents) return refused(doc, read.error);
    ProjectContents& project = *read.contents;
    doc.sources.push_back(path);
    doc.beat.song = songSlotsOf(project.song.entries);
    sequence::openSong(doc.beat.state, doc.beat.song, project.song.tempo, project.song.slots);
    applySongGrooves(doc, project.extras, path);
    // No song list: Play plays the editor, where opening put the project's current pattern.
    if (doc.beat.song.empty()) {
      const int slot = projectCurrentSlot(project.song, project.extras);
      if (slot >= 0) {
        sequence::pressSlot(doc.beat.state, slot);
        doc.notes.push_back("The song list of " + quoted(path) + " is empty: its pattern " +
                            quoted(slotCaption(slot)) + " plays, as Play plays it.");
      } else {
        doc.notes.push_back("The song list of " + quoted(path) +
                            " is empty and it holds no pattern: nothing plays.");
      }
    }
    if (keepOwnKit) doc.kit = std::move(project.kit);
    doc.exportChoices = project.choices;
    doc.exportChoices->kit = nullptr;
  } else if (endsWith(path, ".sng")) {
    doc.kind = BeatFileKind::kSong;
    SongRead read = readSongFile(path);
    if (!read.file) return refused(doc, read.error);
    ExtrasRead extras = readExtrasBeside(path);
    if (!extras.note.empty()) doc.notes.push_back(extras.note);
    doc.sources.push_back(path);
    if (std::filesystem::exists(std::filesystem::symlink_status(extrasPath, ec)))
      doc.sources.push_back(extrasPath);
    doc.beat.song = songSlotsOf(read.file->entries);
    sequence::openSong(doc.beat.state, doc.beat.song, read.file->tempo, read.file->slots);
    if (keepOwnKit) applyKitSection(doc, extras.extras, path, options.sampleRate);
    applySongGrooves(doc, extras.extras, extrasPath);
  } else if (endsWith(path, ".drm")) {
    doc.kind = BeatFileKind::kPattern;
    PatternRead read = readPatternFile(path);
    if (!read.file) return refused(doc, read.error);
    ExtrasRead extras = readExtrasBeside(path);
    if (!extras.note.empty()) doc.notes.push_back(extras.note);
    doc.sources.push_back(path);
    if (std::filesystem::exists(std::filesystem::symlink_status(extrasPath, ec)))
      doc.sources.push_back(extrasPath);
    PlayState& state = doc.beat.state;
    // The file's own sounds, chosen while no box is ticked, then the file opened as the window
    // opens it: the channels' voices keep their sounds' own rate, as in a window that chose them
    // (a recall of the stored slot would make voices told the pitch slider's 22500 Hz).
    const sequence::OpenedPattern opened = openedPatternOf(*read.file);
    sequence::chooseSoundsOf(state, opened);
    const int slot = sequence::openPattern(state, opened);
    if (keepOwnKit) applyKitSection(doc, extras.extras, path, options.sampleRate);
    Groove groove;
    if (const ExtrasSection* section = extras.extras.find("groove")) {
      GrooveParse parsed = parseGrooveLines(section->lines, 0, section->lines.size());
      if (parsed.groove)
        groove = *parsed.groove;
      else
        doc.notes.push_back(patternGrooveDamagedMessage(extrasPath, parsed.error));
    }
    state.groove = groove;
    if (slot >= 0) state.slotBank[slot].groove = groove;
  } else {
    return refused(doc, quoted(path) +
                            " is not a pattern (.drm), song (.sng) or project (.rytmora-project) "
                            "file.");
  }

  if (!keepOwnKit) {
    KitLoadResult loaded = loadKit(options.kitOverride, options.sampleRate);
    if (!loaded.kit)
      return refused(doc, "The kit was not loaded; the kit in use stays.\n" + loaded.error);
    if (!loaded.notes.empty())
      doc.notes.push_back(kitLoadedMessage(loaded.kit->name, loaded.notes));
    doc.kit = std::move(loaded.kit);
  }
  addKitSources(doc);
  DocumentOpen out;
  out.document = std::move(doc);
  return out;
}

}  // namespace ry
