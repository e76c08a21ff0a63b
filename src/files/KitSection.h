// The "kit" section kept beside a beat: where its kit came from ("built-in", a kit path or a
// project) and the places replaced since, each with its file. Every path is written twice,
// relative to the beat's folder and then absolute, and read back in that order, so a folder
// holding the beat, its extras and its kit finds the kit beside it wherever it is moved or
// copied, and a beat saved apart from its kit still finds it where it was. A build that knows
// one line of each only takes the last one it reads: the absolute path, as it always wrote.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "files/KitLoader.h"

namespace ry {

// One place replaced since the kit was loaded (place 0..20), with the files it may be found
// at, in the order they are tried.
struct KitSectionSound {
  int place = 0;
  std::vector<std::string> files;
};

struct KitSection {
  std::string beatPath;  // the beat it was kept beside
  // Where the kit may be, in the order tried: "built-in", or kit paths (relative ones already
  // joined to the beat's folder). Empty with replacements alone: the built-in kit, changed.
  std::vector<std::string> origins;
  std::vector<KitSectionSound> replaced;

  // Neither: the beat was saved with the built-in kit.
  bool builtIn() const { return origins.empty() && replaced.empty(); }
};
KitSection parseKitSection(const std::vector<std::string>& lines, const std::string& beatPath);

// The section's lines for a kit named `name` loaded from `origin` ("" for the built-in kit),
// with `replaced` places (0..20) and their files, kept beside the beat at `beatPath` ("" when
// there is no beat file: absolute paths only).
std::vector<std::string> kitSectionLines(const std::string& name, const std::string& origin,
                                         const std::map<int, std::string>& replaced,
                                         const std::string& beatPath);

// `file` as seen from the folder of the beat at `beatPath`, '/' between parts; "" when it has
// no such path (no beat, or another root).
std::string pathFromBeat(const std::string& file, const std::string& beatPath);

// The first of `paths` that exists, or the last one when none does (whose fault is then told).
std::string firstPresent(const std::vector<std::string>& paths);

// The kit a section names: the first of its origins that is there loaded (a kit that is there
// but cannot be loaded is the fault, not a reason to take another), then each replacement, by
// the same rule. A null kit without an error is the built-in kit. A replacement from outside
// both the beat's folder and the kit's is taken, and named in a note, so that the user sees
// which files of the machine the beat reads. The kit's `origin` and each replaced sound's
// `source` say which path was taken.
KitLoadResult loadKitSection(const KitSection& section, int mixerRate);

// `file` lies in `folder` or below it, symbolic links followed.
bool liesInFolder(const std::string& file, const std::string& folder);

// Files named to the user, one to a line (each line starting with a line break), each path
// bounded and escaped, a few of them then how many more.
std::string fileListForMessage(const std::vector<std::string>& files);

// The folder a kit loaded from `origin` (a folder, or its kit file, .sfz or project) lies in: ""
// for the built-in kit.
std::string kitFolderOf(const std::string& origin);

}  // namespace ry
