// Opening a project without unpacking it: the file is read once and checked whole, its song and
// extras decoded, and its kit read straight from the file's bytes (loadKitFromEntries), so nothing
// is written anywhere and no entry is copied. The window's Open Project, the command line and the
// plugin all open projects here, with the window's messages.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "export/ExportChoices.h"
#include "files/BeatExtras.h"
#include "files/KitLoader.h"
#include "files/SongFile.h"

namespace ry {

struct ProjectContents {
  SongFileData song;
  BeatExtras extras;                  // every section but "kit", which is the project's own
  std::shared_ptr<const KitSet> kit;  // its kit, its origin the project's path; null: none
  ExportChoices choices;              // source, loops, format and rate as saved
};

struct ProjectRead {
  std::optional<ProjectContents> contents;  // unset when the project is refused
  std::string error;                        // then: a headline, a new line and the fault
};

// `mixerRate`: the rate the kit's sounds are converted to.
ProjectRead readProject(const std::string& path, int mixerRate);

// The kit inside the project at `path` alone: what an extras "origin" naming a project loads.
KitLoadResult loadProjectKit(const std::string& path, int mixerRate,
                             KitLoadProgress* progress = nullptr);

// The extras section naming the slot (0..15) the editor held when the project was saved:
// "[current-pattern]" with the line "slot N" (1..16). A build that does not know it leaves it.
ExtrasSection currentPatternSection(int slot);
// The slot a project's editor plays when its song list is empty, as Play plays the editor then:
// the one it was saved with when that is stored, else the first stored slot; -1 when none is.
int projectCurrentSlot(const SongFileData& song, const BeatExtras& extras);

// The "export" entry: "source", "loops", "format" and "rate" lines; what cannot be read falls
// back to the default.
std::string projectExportText(const ExportChoices& choices);
ExportChoices projectExportChoices(std::string_view text);

}  // namespace ry
