// A kit archive read through the tar reader and handed to the loader as files held in memory.
#include "files/KitArchive.h"

#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "files/KitReaders.h"
#include "files/MessageText.h"
#include "files/TarGzReader.h"

namespace ry {

namespace {
constexpr const char* kHydrogenKitFile = "drumkit.xml";

// The kit's folder inside the archive ("" at its top) when `name` is its drumkit.xml.
bool isKitFile(const std::string& name, std::string& folder) {
  if (name == kHydrogenKitFile) {
    folder.clear();
    return true;
  }
  const std::size_t slash = name.find('/');
  if (slash == std::string::npos || name.substr(slash + 1) != kHydrogenKitFile) return false;
  folder = name.substr(0, slash);
  return true;
}

std::string refused(const std::string& path, const std::string& why) {
  return "The kit archive " + quotedForMessage(path, 300) + " is refused: " + why + ".";
}
}  // namespace

KitLoadResult loadKitArchive(const std::string& path, int mixerRate, KitLoadProgress* progress) {
  auto read = std::make_shared<TarRead>(readTarGzFile(path));
  KitLoadResult r;
  if (!read->ok()) {
    r.error = refused(path, read->error);
    return r;
  }
  std::string folder;
  bool found = false;
  for (const TarFile& f : read->files) {
    if (isKitFile(f.name, folder)) {
      found = true;
      break;
    }
  }
  if (!found) {
    r.error = refused(path, "it holds no drumkit.xml");
    return r;
  }
  // The kit's folder's files, named as inside that folder.
  const std::string prefix = folder.empty() ? "" : folder + "/";
  std::vector<KitFileEntry> entries;
  for (const TarFile& f : read->files) {
    if (!f.name.starts_with(prefix)) continue;
    KitFileEntry e;
    e.name = f.name.substr(prefix.size());
    e.size = f.size;
    // Copied, not moved: kits play one sample at several places (a tom at four pitches).
    e.read = [read, file = &f](std::string& bytes, std::string&) {
      bytes = file->bytes;
      return true;
    };
    entries.push_back(std::move(e));
  }
  KitLoadResult loaded =
      loadKitFromEntries(entries, folder.empty() ? path : path + "/" + folder, mixerRate, progress);
  // The archive is the file the kit comes from: what an export may not write over, and what a
  // beat's player watches for a change.
  if (loaded.kit) {
    std::error_code ec;
    std::const_pointer_cast<KitSet>(loaded.kit)->origin =
        std::filesystem::absolute(path, ec).string();
  }
  return loaded;
}

bool readArchiveKitText(const std::string& path, std::string& text, std::string& error) {
  TarReadOptions options;
  options.keep = [](const std::string& name, std::uint64_t) {
    std::string folder;
    return isKitFile(name, folder);
  };
  options.stopAfterFirstKept = true;
  TarRead read = readTarGzFile(path, options);
  if (!read.ok()) {
    error = read.error;
    return false;
  }
  for (TarFile& f : read.files) {
    if (!f.kept) continue;
    if (f.size > kMaxKitTextBytes) {
      error = "its drumkit.xml is larger than a kit file can be";
      return false;
    }
    text = std::move(f.bytes);
    return true;
  }
  error = "it holds no drumkit.xml";
  return false;
}

bool readArchiveSample(const std::string& path, const std::string& file, std::string& bytes,
                       std::string& error) {
  // The kit file's folder is known only once it is read: the candidates are kept, one chosen.
  TarReadOptions options;
  options.keep = [&file](const std::string& name, std::uint64_t) {
    std::string folder;
    return isKitFile(name, folder) || name == file || name.ends_with("/" + file);
  };
  TarRead read = readTarGzFile(path, options);
  if (!read.ok()) {
    error = read.error;
    return false;
  }
  std::string folder;
  bool found = false;
  for (const TarFile& f : read.files) {
    if (isKitFile(f.name, folder)) {
      found = true;
      break;
    }
  }
  const std::string wanted = (folder.empty() ? "" : folder + "/") + file;
  for (TarFile& f : read.files) {
    if (found && f.kept && f.name == wanted && f.name != folder + "/drumkit.xml") {
      bytes = std::move(f.bytes);
      return true;
    }
  }
  error = found ? "the archive holds no " + quotedForMessage(file, 200) : "it holds no drumkit.xml";
  return false;
}

}  // namespace ry
