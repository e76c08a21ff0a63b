// The loader's steps: find the kit file, read its plan, resolve each place's file, read, decode,
// convert. The first fault ends the load with a message that names the file.
#include "files/KitLoader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <system_error>

#include "files/AtomicFile.h"
#include "files/KitReaders.h"
#include "files/MessageText.h"
#include "files/ProjectFile.h"
#include "files/ProjectRead.h"
#include "kit/Kit.h"
#include "sound/KitSamples.h"
#include "sound/SoundDecode.h"

namespace fs = std::filesystem;

namespace ry {

namespace {
// A path or name from a kit file, bounded and escaped: the file may name anything.
std::string quoted(const std::string& s) {
  return quotedForMessage(s, 300);
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

KitLoadResult failed(std::string error) {
  KitLoadResult r;
  r.error = std::move(error);
  return r;
}

// One place's sound from its file's bytes; `file` names it in messages. Decoded and converted a
// chunk at a time: memory holds the file and the converted sound only.
std::shared_ptr<const SampleData> decodeSample(std::string_view bytes, const std::string& file,
                                               int mixerRate, float gain, float pan,
                                               std::string& error) {
  std::string why;
  auto made = decodeKitSound({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                             mixerRate, gain, pan, why);
  if (!made) error = "The sample " + quoted(file) + " was refused: " + why;
  return made;
}

// One place's sound from a file already resolved.
std::shared_ptr<const SampleData> readSound(const std::string& file, int mixerRate, float gain,
                                            float pan, std::string& error) {
  std::string bytes, why;
  if (!readWholeFile(file, bytes, &why, kMaxSampleFileBytes)) {
    error = "The sample " + quoted(file) + " could not be read: " + why;
    return nullptr;
  }
  return decodeSample(bytes, file, mixerRate, gain, pan, error);
}

// The path checks every kit's sample names pass, whatever holds its files: not empty, not
// absolute, no "..". The relative path, or "" with the fault in `error`.
std::string checkedRelative(const std::string& path, std::string& error) {
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  const fs::path rel(p);
  if (p.empty()) {
    error = "a sample has no file name";
    return {};
  }
  if (rel.is_absolute() || rel.has_root_name() || rel.has_root_directory()) {
    error = "the sample " + quoted(path) + " has an absolute path, which leaves the kit's folder";
    return {};
  }
  for (const auto& part : rel) {
    if (part == "..") {
      error = "the sample " + quoted(path) + " leaves the kit's folder (\"..\")";
      return {};
    }
  }
  return p;
}

// Where a kit's sample files are: a folder on disk, or the files held in memory. `resolve`
// checks a name the kit file gives and returns what `read` takes ("" and `error` on a fault);
// `read` gives the file's bytes (`keep` holds them when they had to be read).
struct SampleFiles {
  std::function<std::string(const std::string& name, std::string& error)> resolve;
  std::function<bool(const std::string& resolved, std::string& keep, std::string_view& bytes,
                     std::string& error)>
      read;
  bool inMemory = false;
};

// The steps after the kit file is read: every path checked before any sound is read, then each
// place read, decoded and converted.
KitLoadResult loadFromPlan(Parsed<KitPlan> plan, const std::string& kitName,
                           const std::string& kitFile, const SampleFiles& files, int mixerRate,
                           KitLoadProgress* progress) {
  if (!plan.value) {
    return failed("The kit file " + quoted(kitFile) + " is damaged or not a kit: " + plan.error +
                  ".");
  }
  std::string why;
  // The 21 places, then the instruments beyond them, resolved and read alike.
  const std::vector<KitPlace>& extra = plan.value->extra;
  std::vector<std::string> resolved(kKitPlaces + extra.size());
  const auto planned = [&](std::size_t p) -> const KitPlace& {
    return p < kKitPlaces ? plan.value->places[p] : extra[p - kKitPlaces];
  };
  int total = 0;
  for (std::size_t p = 0; p < resolved.size(); ++p) {
    const KitPlace& place = planned(p);
    if (!place.filled) continue;
    resolved[p] = files.resolve(place.file, why);
    if (resolved[p].empty())
      return failed("The kit " + quoted(kitFile) + " is refused: " + why + ".");
    ++total;
  }
  if (progress) progress->total.store(total);

  auto kit = std::make_shared<KitSet>();
  kit->name = plan.value->name.empty() ? kitName : plan.value->name;
  kit->origin = kitFile;
  kit->extra.resize(extra.size());
  for (std::size_t p = 0; p < resolved.size(); ++p) {
    KitSound& s = p < kKitPlaces ? kit->sounds[p] : kit->extra[p - kKitPlaces];
    const KitPlace& place = planned(p);
    if (progress && progress->cancel.load()) {
      KitLoadResult r;
      r.cancelled = true;
      return r;
    }
    if (!place.filled) {
      s.name = "(empty)";
      s.samples = silentSound();
      s.rate = mixerRate;
      continue;
    }
    std::string error, keep;
    std::string_view bytes;
    if (!files.read(resolved[p], keep, bytes, why)) {
      return failed("The sample \"" + resolved[p] + "\" could not be read: " + why + ".");
    }
    s.samples = decodeSample(bytes, resolved[p], mixerRate, place.gain, place.pan, error);
    if (!s.samples) return failed(error + ".");
    // A sample held in memory has no file to copy from when the kit is saved: it keeps its bytes.
    if (files.inMemory) s.fileBytes = std::make_shared<const std::string>(std::move(keep));
    s.name = place.name.empty() ? fs::path(place.file).stem().string() : place.name;
    s.source = resolved[p];
    s.gain = place.gain;
    s.pan = place.pan;
    s.rate = mixerRate;
    s.midiNote = place.midiNote;
    if (progress) progress->done.fetch_add(1);
  }
  KitLoadResult r;
  r.kit = std::move(kit);
  r.notes = std::move(plan.value->notes);
  return r;
}
}  // namespace

std::string resolveInsideFolder(const std::string& folder, const std::string& path,
                                std::string& error) {
  const std::string checked = checkedRelative(path, error);
  if (checked.empty()) return {};
  const fs::path rel(checked);
  std::error_code ec;
  const fs::path base = fs::canonical(folder, ec);
  if (ec) {
    error = "the kit's folder " + quoted(folder) + " cannot be read: " + ec.message();
    return {};
  }
  const fs::path full = fs::canonical(base / rel, ec);
  if (ec) {
    error = "the sample " + quoted((base / rel).string()) + " is missing";
    return {};
  }
  const std::string b = base.string() + "/";
  if (full.string().compare(0, b.size(), b) != 0) {
    error = "the sample " + quoted((base / rel).string()) +
            " is a symbolic link that points out of the kit's folder";
    return {};
  }
  if (!fs::is_regular_file(full, ec)) {
    error = "the sample " + quoted(full.string()) + " is not a regular file";
    return {};
  }
  return full.string();
}

std::shared_ptr<const KitSet> builtInKitSet() {
  static const std::shared_ptr<const KitSet> made = [] {
    auto kit = std::make_shared<KitSet>();
    kit->name = "Built-in";
    for (int k = 0; k < kKitPlaces; ++k) {
      KitSound& s = kit->sounds[static_cast<std::size_t>(k)];
      s.name = kit::shortName(k);
      s.samples = kitSamples(k);
      s.rate = kBuiltInRate;
    }
    return kit;
  }();
  return made;
}

KitLoadResult loadKit(const std::string& path, int mixerRate, KitLoadProgress* progress) {
  // A project's kit: what a beat saved after Open Project names as its kit's origin.
  if (lower(path).ends_with(kProjectExtension)) return loadProjectKit(path, mixerRate, progress);
  std::error_code ec;
  const fs::path given(path);
  fs::path kitFile;
  enum class Kind { kOwn, kHydrogen, kSfz } kind = Kind::kOwn;
  if (fs::is_directory(given, ec)) {
    if (fs::exists(given / kKitFileName, ec)) {
      kitFile = given / kKitFileName;
    } else if (fs::exists(given / "drumkit.xml", ec)) {
      kitFile = given / "drumkit.xml";
      kind = Kind::kHydrogen;
    } else {
      return failed("The folder " + quoted(path) + " holds no kit: neither " + kKitFileName +
                    " nor drumkit.xml is in it.");
    }
  } else {
    kitFile = given;
    const std::string name = lower(given.filename().string());
    if (name == "drumkit.xml") {
      kind = Kind::kHydrogen;
    } else if (given.extension() == ".sfz" || lower(given.extension().string()) == ".sfz") {
      kind = Kind::kSfz;
    } else if (name != kKitFileName) {
      return failed("The file " + quoted(path) + " is not a kit: a kit is a folder with a " +
                    kKitFileName + " or a drumkit.xml, or an .sfz file.");
    }
  }
  std::string text, why;
  if (!readWholeFile(kitFile.string(), text, &why, kMaxKitTextBytes)) {
    return failed("The kit file " + quoted(kitFile.string()) + " could not be read: " + why + ".");
  }
  Parsed<KitPlan> plan = kind == Kind::kHydrogen ? readHydrogenKit(text)
                         : kind == Kind::kSfz    ? readSfzKit(text)
                                                 : readKitFile(text);
  const std::string folder = kitFile.parent_path().empty() ? "." : kitFile.parent_path().string();
  SampleFiles files;
  files.resolve = [&folder](const std::string& name, std::string& error) {
    return resolveInsideFolder(folder, name, error);
  };
  files.read = [](const std::string& file, std::string& keep, std::string_view& bytes,
                  std::string& error) {
    if (!readWholeFile(file, keep, &error, kMaxSampleFileBytes)) return false;
    bytes = keep;
    return true;
  };
  KitLoadResult r = loadFromPlan(std::move(plan), given.filename().string(), kitFile.string(),
                                 files, mixerRate, progress);
  if (r.kit) {
    auto kit = std::const_pointer_cast<KitSet>(r.kit);
    kit->origin = fs::absolute(kitFile, ec).string();
  }
  return r;
}

KitLoadResult loadKitFromEntries(std::span<const KitFileEntry> entries, const std::string& where,
                                 int mixerRate, KitLoadProgress* progress) {
  const auto named = [entries](const std::string& name) -> const KitFileEntry* {
    for (const KitFileEntry& e : entries) {
      if (e.name == name) return &e;
    }
    return nullptr;
  };
  const KitFileEntry* kitText = named(kKitFileName);
  if (!kitText)
    return failed("The folder " + quoted(where) + " holds no kit: " + kKitFileName +
                  " is not in it.");
  const std::string kitFile = where + "/" + kKitFileName;
  std::string text, why;
  if (kitText->size > kMaxKitTextBytes || !kitText->read(text, why)) {
    if (why.empty()) why = "it is larger than a kit file can be";
    return failed("The kit file " + quoted(kitFile) + " could not be read: " + why + ".");
  }
  SampleFiles files;
  files.inMemory = true;
  files.resolve = [&where, named](const std::string& name, std::string& error) -> std::string {
    const std::string checked = checkedRelative(name, error);
    if (checked.empty()) return {};
    const std::string plain = fs::path(checked).lexically_normal().string();
    if (plain != kKitFileName && named(plain)) return where + "/" + plain;
    error = "the sample " + quoted(where + "/" + checked) + " is missing";
    return {};
  };
  files.read = [&where, named](const std::string& file, std::string& keep, std::string_view& bytes,
                               std::string& error) {
    const KitFileEntry* entry = named(file.substr(where.size() + 1));
    if (!entry) {
      error = "it is missing";
      return false;
    }
    if (entry->size > kMaxSampleFileBytes) {
      error = "it is larger than a sample can be";
      return false;
    }
    if (!entry->read(keep, error)) return false;
    bytes = keep;
    return true;
  };
  return loadFromPlan(readKitFile(text), fs::path(where).filename().string(), kitFile, files,
                      mixerRate, progress);
}

KitLoadResult replaceKitSound(const std::shared_ptr<const KitSet>& kit, int place,
                              const std::string& file, int mixerRate) {
  if (place < 0 || place >= kKitPlaces)
    return failed("There is no kit place " + std::to_string(place + 1) + ".");
  std::error_code ec;
  if (!fs::is_regular_file(file, ec))
    return failed("The sample " + quoted(file) + " is not a regular file.");
  std::string error;
  auto samples = readSound(file, mixerRate, 1.0f, 0.0f, error);
  if (!samples) return failed(error + ".");
  auto next = std::make_shared<KitSet>(kit ? *kit : *builtInKitSet());
  if (!kit) next->name = "Built-in, changed";
  KitSound& s = next->sounds[static_cast<std::size_t>(place)];
  s.samples = std::move(samples);
  s.name = fs::path(file).stem().string();
  s.source = fs::absolute(file, ec).string();
  s.gain = 1.0f;
  s.pan = 0.0f;
  s.rate = mixerRate;
  KitLoadResult r;
  r.kit = std::move(next);
  return r;
}

KitSection parseKitSection(const std::vector<std::string>& lines, const std::string& beatPath) {
  KitSection section;
  section.beatPath = beatPath;
  const fs::path beatFolder = fs::path(beatPath).parent_path();
  // A relative path is the beat's folder's, not the working folder's.
  const auto placed = [&beatFolder](const std::string& file) {
    if (file.empty() || file == "built-in" || fs::path(file).is_absolute()) return file;
    return (beatFolder / file).string();
  };
  for (const std::string& line : lines) {
    const std::size_t space = line.find(' ');
    const std::string key = line.substr(0, space);
    const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
    if (key == "origin") section.origin = placed(value);
    if (key == "replace") {
      const std::size_t s2 = value.find(' ');
      int place = 0;
      try {
        place = std::stoi(value.substr(0, s2));
      } catch (...) {
        place = 0;
      }
      if (place >= 1 && place <= kKitPlaces && s2 != std::string::npos)
        section.replaced.emplace_back(place - 1, placed(value.substr(s2 + 1)));
    }
  }
  return section;
}

namespace {
// `file` lies in `folder` or below it, links followed.
bool inFolder(const std::string& file, const fs::path& folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  const fs::path f = fs::weakly_canonical(file, ec);
  if (ec) return false;
  const fs::path d = fs::weakly_canonical(folder, ec);
  if (ec) return false;
  const fs::path rel = f.lexically_relative(d);
  return !rel.empty() && *rel.begin() != ".." && !rel.is_absolute();
}
}  // namespace

KitLoadResult loadKitSection(const KitSection& section, int mixerRate) {
  KitLoadResult out;
  fs::path kitFolder;
  if (!section.origin.empty() && section.origin != "built-in") {
    out = loadKit(section.origin, mixerRate);
    if (!out.kit) return out;
    std::error_code ec;
    kitFolder = fs::is_directory(section.origin, ec) ? fs::path(section.origin)
                                                     : fs::path(section.origin).parent_path();
  }
  std::vector<std::string> outside;
  for (const auto& [place, file] : section.replaced) {
    KitLoadResult next = replaceKitSound(out.kit, place, file, mixerRate);
    if (!next.kit) return next;
    out.kit = std::move(next.kit);
    const fs::path beatFolder = fs::path(section.beatPath).parent_path();
    if (!inFolder(file, beatFolder.empty() ? fs::path(".") : beatFolder) &&
        !inFolder(file, kitFolder))
      outside.push_back(quoted(file));
  }
  out.notes.clear();
  if (!outside.empty()) {
    std::string names;
    for (std::size_t i = 0; i < outside.size(); ++i) names += (i ? ", " : "") + outside[i];
    out.notes.push_back("The kit of " + quoted(section.beatPath) +
                        " takes sounds from outside the beat's folder and the kit's: " + names);
  }
  return out;
}

std::string kitNotesMessage(const std::vector<std::string>& notes) {
  std::string text;
  for (const auto& n : notes) text += (text.empty() ? "" : "\n") + n + ".";
  return text;
}

std::string kitLoadedMessage(const std::string& name, const std::vector<std::string>& notes) {
  std::string text = "The kit " + quoted(name) + " is loaded.";
  for (const auto& n : notes) text += "\n" + n + ".";
  return text;
}

std::string kitFallbackMessage(const std::string& beatPath, const std::string& why) {
  return "The kit of " + quoted(beatPath) +
         " could not be loaded; the built-in kit plays instead.\n" + why;
}

bool saveKitFolder(const KitSet& kit, const std::string& folder, std::string& error) {
  std::error_code ec;
  const fs::path dir(folder);
  if (fs::exists(dir, ec)) {
    if (!fs::is_directory(dir, ec)) {
      error = quoted(folder) + " exists and is not a folder";
      return false;
    }
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
      if (entry.path().filename() != kKitFileName && entry.path().extension() != ".wav" &&
          entry.path().extension() != ".flac" && entry.path().extension() != ".ogg" &&
          entry.path().extension() != ".aiff" && entry.path().extension() != ".aif") {
        error = "the folder " + quoted(folder) + " holds other files; choose an empty folder";
        return false;
      }
    }
  } else if (!fs::create_directories(dir, ec)) {
    error = "the folder " + quoted(folder) + " could not be made: " + ec.message();
    return false;
  }
  KitPlan plan;
  plan.name = kit.name;
  for (int p = 0; p < kKitPlaces; ++p) {
    const KitSound& s = kit.sounds[static_cast<std::size_t>(p)];
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%02d-", p + 1);
    std::string bytes;
    std::string ext = ".wav";
    if (s.fileBytes) {
      bytes = *s.fileBytes;
      ext = fs::path(s.source).extension().string();
    } else if (!s.source.empty()) {
      std::string why;
      if (!readWholeFile(s.source, bytes, &why, kMaxSampleFileBytes)) {
        error = "the sample " + quoted(s.source) + " could not be read: " + why;
        return false;
      }
      ext = fs::path(s.source).extension().string();
    } else if (kit.sounds[static_cast<std::size_t>(p)].samples == kitSamples(p)) {
      const auto wave = kit::storedWave(p);
      bytes.assign(reinterpret_cast<const char*>(wave.data()), wave.size());
    } else {
      continue;  // an empty place
    }
    std::string stem;
    for (char c : s.name) stem += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    const std::string name = prefix + stem.substr(0, 40) + ext;
    if (!writeFileAtomically((dir / name).string(),
                             {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                             &error))
      return false;
    KitPlace& place = plan.places[static_cast<std::size_t>(p)];
    place.filled = true;
    place.name = s.name;
    place.file = name;
    place.gain = s.gain;
    place.pan = s.pan;
  }
  const std::string text = writeKitFile(plan);
  return writeFileAtomically((dir / kKitFileName).string(),
                             {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                             &error);
}

}  // namespace ry
