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
#include "files/KitArchive.h"
#include "files/KitReaders.h"
#include "files/MessageText.h"
#include "files/ProjectFile.h"
#include "files/ProjectRead.h"
#include "files/SfzGenerated.h"
#include "files/SfzReader.h"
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
  std::array<std::string, kKitPlaces> resolved;
  int total = 0;
  for (std::size_t p = 0; p < resolved.size(); ++p) {
    const KitPlace& place = plan.value->places[p];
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
  for (std::size_t p = 0; p < resolved.size(); ++p) {
    KitSound& s = kit->sounds[p];
    const KitPlace& place = plan.value->places[p];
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
    s.chokeGroup = place.chokeGroup;
    s.chokedBy = place.chokedBy;
    s.stopNote = place.stopNote;
    s.polyphony = place.polyphony;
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

namespace {
// A file an SFZ on disk names, a sample or an #include: relative to the SFZ's folder or absolute,
// "..", and links followed wherever they lead, as libraries lay out their files ("Programs/" beside
// "Samples/"); the user chose the kit. It must still be a regular file.
std::string resolveForSfz(const std::string& folder, const std::string& path, const char* what,
                          std::string& error) {
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  if (p.empty()) {
    error = std::string("a ") + what + " has no file name";
    return {};
  }
  const fs::path named = fs::path(p).is_absolute() ? fs::path(p) : fs::path(folder) / p;
  std::error_code ec;
  const fs::path full = fs::canonical(named, ec);
  if (ec) {
    error = std::string("the ") + what + " " + quoted(named.lexically_normal().string()) +
            " is missing";
    return {};
  }
  if (!fs::is_regular_file(full, ec)) {
    error = std::string("the ") + what + " " + quoted(full.string()) + " is not a regular file";
    return {};
  }
  return full.string();
}
}  // namespace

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
  if (lower(path).ends_with(kKitArchiveExtension)) return loadKitArchive(path, mixerRate, progress);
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
  const std::string folder = kitFile.parent_path().empty() ? "." : kitFile.parent_path().string();
  // An SFZ's #include is read here, resolved as its samples are and size-checked before reading.
  const SfzIncludeReader include = [&folder](const std::string& name, SfzIncluded& out,
                                             std::string& error) {
    out.id = resolveForSfz(folder, name, "file", error);
    return !out.id.empty() && readWholeFile(out.id, out.text, &error, kMaxKitTextBytes);
  };
  Parsed<KitPlan> plan = kind == Kind::kHydrogen ? readHydrogenKit(text)
                         : kind == Kind::kSfz    ? readSfzKit(text, include)
                                                 : readKitFile(text);
  SampleFiles files;
  files.resolve = [&folder, kind](const std::string& name, std::string& error) {
    if (kind != Kind::kSfz) return resolveInsideFolder(folder, name, error);
    return isSfzGeneratedSound(name) ? name : resolveForSfz(folder, name, "sample", error);
  };
  files.read = [](const std::string& file, std::string& keep, std::string_view& bytes,
                  std::string& error) {
    if (isSfzGeneratedSound(file)) {
      keep = sfzGeneratedWav(file);
    } else if (!readWholeFile(file, keep, &error, kMaxSampleFileBytes)) {
      return false;
    }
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
  // Our own kit file first, as in a folder; else a Hydrogen drumkit.xml (a .h2drumkit archive).
  std::string kitName = kKitFileName;
  const KitFileEntry* kitText = named(kitName);
  if (!kitText) kitText = named(kitName = "drumkit.xml");
  if (!kitText)
    return failed("The folder " + quoted(where) + " holds no kit: neither " + kKitFileName +
                  " nor drumkit.xml is in it.");
  const std::string kitFile = where + "/" + kitName;
  std::string text, why;
  if (kitText->size > kMaxKitTextBytes || !kitText->read(text, why)) {
    if (why.empty()) why = "it is larger than a kit file can be";
    return failed("The kit file " + quoted(kitFile) + " could not be read: " + why + ".");
  }
  SampleFiles files;
  files.inMemory = true;
  files.resolve = [&where, &kitName, named](const std::string& name,
                                            std::string& error) -> std::string {
    const std::string checked = checkedRelative(name, error);
    if (checked.empty()) return {};
    const std::string plain = fs::path(checked).lexically_normal().string();
    if (plain != kitName && named(plain)) return where + "/" + plain;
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
  return loadFromPlan(kitName == kKitFileName ? readKitFile(text) : readHydrogenKit(text),
                      fs::path(where).filename().string(), kitFile, files, mixerRate, progress);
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

}  // namespace ry
