// The project read in memory: one read of the file, entries looked at where they lie in it.
#include "files/ProjectRead.h"

#include <filesystem>
#include <vector>

#include "files/AtomicFile.h"
#include "files/KitReaders.h"
#include "files/ProjectFile.h"

namespace fs = std::filesystem;

namespace ry {

namespace {
std::string quoted(const std::string& s) {
  return "\"" + s + "\"";
}

// The project file, read in parts: only the entries asked for are ever read.
class ProjectSource {
 public:
  // Opening succeeds whenever the file can be read, even when its layout is refused. Callers must
  // check layoutError(); on a refused layout, find() and entry() find nothing.
  bool open(const std::string& path, std::string& why) {
    if (!file_.open(path, kMaxProjectBytes, &why)) return false;
    const Parsed<ProjectLayout> layout = layoutProjectFile(
        file_.size(), [this](std::uint64_t at, std::size_t n) -> std::string_view {
          // Each read replaces buffer_, so the view handed back lasts until the next read, which
          // is all ProjectBytes promises. A failed read gives an empty view, which the layout then
          // refuses.
          if (!file_.readAt(at, n, buffer_)) buffer_.clear();
          return buffer_;
        });
    layoutError_ = layout.error;
    if (layout.value) layout_ = *layout.value;
    return true;
  }
  // The check's fault, or "" when the layout is sound.
  const std::string& layoutError() const { return layoutError_; }
  const ProjectEntrySpan* find(std::string_view name) const { return layout_.find(name); }
  // A read shorter than the size the layout found means the file shrank after it was opened.
  bool read(const ProjectEntrySpan& entry, std::string& bytes, std::string& why) const {
    if (!file_.readAt(entry.offset, static_cast<std::size_t>(entry.size), bytes, &why))
      return false;
    if (bytes.size() == entry.size) return true;
    why = "the file changed while it was read";
    return false;
  }
  // A missing entry and a failed read both give "" without a message.
  std::string entry(std::string_view name) const {
    std::string bytes, why;
    if (const ProjectEntrySpan* e = find(name)) read(*e, bytes, why);
    return bytes;
  }
  // The kit's files, by their plain names; each is read only when the kit asks for it.
  std::vector<KitFileEntry> kitEntries() const {
    std::vector<KitFileEntry> out;
    for (const ProjectEntrySpan& e : layout_.entries) {
      if (e.name.rfind("kit/", 0) != 0) continue;
      // Each reader captures this and a copy of the span, so the ProjectSource must outlive the
      // entries. Both loaders here use them before their source goes out of scope.
      out.push_back({e.name.substr(4), e.size, [this, e](std::string& bytes, std::string& why) {
                       return read(e, bytes, why);
                     }});
    }
    return out;
  }

 private:
  PartFile file_;
  ProjectLayout layout_;
  std::string layoutError_;
  mutable std::string buffer_;
};

// What messages call the kit's folder inside the project.
std::string kitPlace(const std::string& path) {
  std::error_code ec;
  return fs::absolute(path, ec).string() + "/kit";
}

// The kit is copied because the pointer is to const. The copy's origin becomes the project's
// absolute path, so the kit names the project file as its origin.
std::shared_ptr<const KitSet> withOrigin(std::shared_ptr<const KitSet> kit,
                                         const std::string& path) {
  std::error_code ec;
  auto own = std::make_shared<KitSet>(*kit);
  own->origin = fs::absolute(path, ec).string();
  return own;
}
}  // namespace

// The slot is stored counted from 1: slot index 2 is written as "slot 3".
ExtrasSection currentPatternSection(int slot) {
  return {"current-pattern", {"slot " + std::to_string(slot + 1)}};
}

// The first "slot N" line naming a stored slot wins; otherwise the first stored slot is used, or
// -1 when none is stored. "slot 3" gives 2 when slot 2 is stored. Text that stoi cannot read
// becomes 0, i.e. index -1, which is never stored.
int projectCurrentSlot(const SongFileData& song, const BeatExtras& extras) {
  const auto stored = [&song](int s) {
    return s >= 0 && s < kSlots && song.slots[static_cast<std::size_t>(s)].stored == kTrue;
  };
  if (const ExtrasSection* section = extras.find("current-pattern")) {
    for (const std::string& line : section->lines) {
      if (line.rfind("slot ", 0) != 0) continue;
      int slot = 0;
      try {
        slot = std::stoi(line.substr(5));
      } catch (...) {
        slot = 0;
      }
      if (stored(slot - 1)) return slot - 1;
    }
  }
  for (int s = 0; s < kSlots; ++s) {
    if (stored(s)) return s;
  }
  return -1;
}

std::string projectExportText(const ExportChoices& choices) {
  const ExportChoiceText t = choicesToText(choices);
  return "source " + t.source + "\nloops " + t.loops + "\nformat " + t.format + "\nrate " + t.rate +
         "\n";
}

// Each line is split at its first space. Unknown keys and lines without a space are skipped, a
// repeated key keeps its last value, and a final line without a line break is still read.
ExportChoices projectExportChoices(std::string_view text) {
  ExportChoiceText t;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) nl = text.size();
    const std::string_view line = text.substr(at, nl - at);
    at = nl + 1;
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, space);
    const std::string value(line.substr(space + 1));
    if (key == "source") t.source = value;
    if (key == "loops") t.loops = value;
    if (key == "format") t.format = value;
    if (key == "rate") t.rate = value;
  }
  return choicesFromText(t);  // anything unreadable falls back to the default
}

// Reads the layout, the song, the extras and the kit, in that order, and fills out.contents only
// after all have passed. A failure therefore leaves out with only its error.
ProjectRead readProject(const std::string& path, int mixerRate) {
  ProjectRead out;
  const auto fail = [&](const std::string& headline, const std::string& why) {
    out.error = headline + "\n" + why + ".";
    return out;
  };
  const std::string damaged = quoted(path) + " is not a Rytmora project, or it is damaged.";
  ProjectSource source;
  std::string why;
  if (!source.open(path, why)) return fail("Could not open the project " + quoted(path) + ".", why);
  if (!source.layoutError().empty()) return fail(damaged, source.layoutError());
  const std::string songBytes = source.entry("song");
  auto song =
      decodeSongFile({reinterpret_cast<const std::uint8_t*>(songBytes.data()), songBytes.size()});
  if (!song.value) return fail(damaged, "its song: " + song.error);
  BeatExtras extras;
  if (source.find("extras")) {
    Parsed<BeatExtras> parsed = decodeBeatExtras(source.entry("extras"));
    if (!parsed.value) return fail(damaged, "what goes beside its song: " + parsed.error);
    extras = std::move(*parsed.value);
  }
  // The kit, read from the file's entries before anything is applied.
  std::shared_ptr<const KitSet> kit;
  // The kit is loaded only when the project holds the kit file; otherwise contents.kit stays null.
  if (source.find(std::string("kit/") + kKitFileName)) {
    KitLoadResult loaded = loadKitFromEntries(source.kitEntries(), kitPlace(path), mixerRate);
    if (!loaded.kit) return fail(damaged, "its kit: " + loaded.error);
    kit = withOrigin(std::move(loaded.kit), path);
  }
  ProjectContents contents;
  contents.song = std::move(*song.value);
  // The kit section is the project's own; the others go as they are.
  for (ExtrasSection& s : extras.sections) {
    if (s.name != "kit") contents.extras.put(std::move(s));
  }
  contents.kit = std::move(kit);
  // A project without an export entry gives "" here, so no key is set before choicesFromText.
  contents.choices = projectExportChoices(source.entry("export"));
  out.contents = std::move(contents);
  return out;
}

// Runs the same checks as readProject up to the layout, which also requires a song entry. Only the
// kit entries are then read, with progress passed through.
KitLoadResult loadProjectKit(const std::string& path, int mixerRate, KitLoadProgress* progress) {
  KitLoadResult out;
  ProjectSource source;
  std::string why;
  if (!source.open(path, why)) {
    out.error = "The kit file " + quoted(path) + " could not be read: " + why + ".";
    return out;
  }
  if (!source.layoutError().empty()) {
    out.error =
        "The kit file " + quoted(path) + " is damaged or not a kit: " + source.layoutError() + ".";
    return out;
  }
  out = loadKitFromEntries(source.kitEntries(), kitPlace(path), mixerRate, progress);
  if (out.kit) out.kit = withOrigin(std::move(out.kit), path);
  return out;
}

}  // namespace ry
