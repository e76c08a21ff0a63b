// The kit section read, written and loaded. Paths are compared as the file system sees them
// (links followed) when deciding what lies in a folder, and as text when writing a path relative
// to the beat, so what is written is what a user moving the folder would expect.
#include "files/KitSection.h"

#include <filesystem>
#include <system_error>

#include "files/MessageText.h"

namespace fs = std::filesystem;

namespace ry {

namespace {
const char* const kBuiltIn = "built-in";

std::string quoted(const std::string& s) {
  return quotedForMessage(s, 300);
}

// A path in the file system's own words: absolute, with no "." or ".." left.
fs::path plainAbsolute(const std::string& file) {
  std::error_code ec;
  fs::path p = fs::absolute(file, ec);
  if (ec) p = file;
  return p.lexically_normal();
}

bool present(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}
}  // namespace

KitSection parseKitSection(const std::vector<std::string>& lines, const std::string& beatPath) {
  KitSection section;
  section.beatPath = beatPath;
  const fs::path beatFolder = fs::path(beatPath).parent_path();
  // A relative path is the beat's folder's, not the working folder's.
  const auto placed = [&beatFolder](const std::string& file) {
    if (file.empty() || file == kBuiltIn || fs::path(file).is_absolute()) return file;
    return (beatFolder / file).lexically_normal().string();
  };
  for (const std::string& line : lines) {
    const std::size_t space = line.find(' ');
    const std::string key = line.substr(0, space);
    const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
    if (key == "origin" && !value.empty()) section.origins.push_back(placed(value));
    if (key == "replace") {
      const std::size_t s2 = value.find(' ');
      int place = 0;
      try {
        place = std::stoi(value.substr(0, s2));
      } catch (...) {
        place = 0;
      }
      if (place < 1 || place > kKitPlaces || s2 == std::string::npos) continue;
      const std::string file = placed(value.substr(s2 + 1));
      // A place's lines follow each other: the relative path, then the absolute one.
      if (!section.replaced.empty() && section.replaced.back().place == place - 1)
        section.replaced.back().files.push_back(file);
      else
        section.replaced.push_back({place - 1, {file}});
    }
  }
  // "built-in" among the origins: the kit was the built-in one (with replacements, if any).
  for (const std::string& o : section.origins) {
    if (o == kBuiltIn) {
      section.origins.clear();
      section.origins.push_back(kBuiltIn);
      break;
    }
  }
  return section;
}

std::string pathFromBeat(const std::string& file, const std::string& beatPath) {
  if (beatPath.empty() || file.empty()) return {};
  const fs::path folder = plainAbsolute(beatPath).parent_path();
  const fs::path rel = plainAbsolute(file).lexically_relative(folder);
  if (rel.empty() || rel.is_absolute()) return {};
  return rel.generic_string();
}

std::vector<std::string> kitSectionLines(const std::string& name, const std::string& origin,
                                         const std::map<int, std::string>& replaced,
                                         const std::string& beatPath) {
  std::vector<std::string> lines;
  lines.push_back("name " + name);
  // Relative first, for this program; absolute last, which is what an older one keeps.
  const auto both = [&beatPath](const std::string& prefix, const std::string& file,
                                std::vector<std::string>& out) {
    const std::string absolute = plainAbsolute(file).string();
    const std::string relative = pathFromBeat(file, beatPath);
    if (!relative.empty() && relative != absolute) out.push_back(prefix + relative);
    out.push_back(prefix + absolute);
  };
  if (origin.empty())
    lines.push_back(std::string("origin ") + kBuiltIn);
  else
    both("origin ", origin, lines);
  for (const auto& [place, file] : replaced)
    both("replace " + std::to_string(place + 1) + " ", file, lines);
  return lines;
}

std::string firstPresent(const std::vector<std::string>& paths) {
  for (const std::string& p : paths) {
    if (present(p)) return p;
  }
  return paths.empty() ? std::string() : paths.back();
}

std::string fileListForMessage(const std::vector<std::string>& files) {
  constexpr std::size_t kShown = 8;
  const std::size_t listed = files.size() <= kShown + 1 ? files.size() : kShown;
  std::string out;
  for (std::size_t i = 0; i < listed; ++i) out += "\n  " + quotedForMessage(files[i], 200);
  if (listed < files.size()) out += "\n  and " + std::to_string(files.size() - listed) + " more";
  return out;
}

bool liesInFolder(const std::string& file, const std::string& folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  const fs::path f = fs::weakly_canonical(file, ec);
  if (ec) return false;
  const fs::path d = fs::weakly_canonical(folder, ec);
  if (ec) return false;
  const fs::path rel = f.lexically_relative(d);
  return !rel.empty() && *rel.begin() != ".." && !rel.is_absolute();
}

std::string kitFolderOf(const std::string& origin) {
  if (origin.empty() || origin == kBuiltIn) return {};
  std::error_code ec;
  if (fs::is_directory(origin, ec)) return origin;
  const fs::path parent = fs::path(origin).parent_path();
  return parent.empty() ? "." : parent.string();
}

KitLoadResult loadKitSection(const KitSection& section, int mixerRate) {
  KitLoadResult out;
  std::string kitFolder;
  const std::string origin = firstPresent(section.origins);
  if (!origin.empty() && origin != kBuiltIn) {
    out = loadKit(origin, mixerRate);
    if (!out.kit) return out;
    kitFolder = kitFolderOf(origin);
  }
  const fs::path beatFolder = fs::path(section.beatPath).parent_path();
  const std::string beatPlace = beatFolder.empty() ? "." : beatFolder.string();
  std::vector<std::string> outside;
  for (const KitSectionSound& sound : section.replaced) {
    const std::string file = firstPresent(sound.files);
    KitLoadResult next = replaceKitSound(out.kit, sound.place, file, mixerRate);
    if (!next.kit) return next;
    out.kit = std::move(next.kit);
    if (!liesInFolder(file, beatPlace) && !liesInFolder(file, kitFolder)) outside.push_back(file);
  }
  out.notes.clear();
  if (!outside.empty()) {
    out.notes.push_back("The kit of " + quoted(section.beatPath) +
                        " takes sounds from outside the beat's folder and the kit's:" +
                        fileListForMessage(outside));
  }
  return out;
}

}  // namespace ry
