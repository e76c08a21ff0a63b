// The files an export reads, so that its output is never one of them: writing the mix over a
// kit's sample, the kit file, the beat or the extras beside it would destroy what was played.
// Compared by device and inode, so a symbolic or hard link to one of them counts as the file.
#pragma once

#include <string>
#include <vector>

#include "sound/KitSet.h"

namespace ry {

// The beat's files with the extras beside each ("NAME.drm.rytmora"), the kit's file (in its
// folder, when it was loaded from one) and every sample it was read from; names only, none is
// opened.
std::vector<std::string> filesAnExportReads(const std::vector<std::string>& beatFiles,
                                            const KitSet* kit);

// The first of `reads` that `output` reaches on disk, or "" when it is none of them (or does not
// exist yet).
std::string readFileAt(const std::string& output, const std::vector<std::string>& reads);

}  // namespace ry
