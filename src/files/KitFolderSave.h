// A kit written out as the folder "Save Kit As..." makes and a project carries: each place's
// sample beside a rytmora-kit.txt naming them. The samples come from what the kit holds in
// memory, so a kit whose folder moved or vanished is saved all the same: a sample file still on
// disk and still the sound that plays is copied as it is (its own format and rate); one gone or
// changed since the kit was loaded is written from the decoded sound, as a 32-bit float WAV at
// the rate it plays at (its gain already in it).
#pragma once

#include <functional>
#include <string>

#include "sound/KitSet.h"

namespace ry {

struct KitFolderFile {
  std::string name;  // a plain file name
  std::string bytes;
};

// Hands each file of the kit's folder to `take` in turn, the samples first and rytmora-kit.txt
// last, so that only one sample's bytes are held at a time. Stops at the first fault (`take`'s
// or its own), false with `error` set.
bool kitFolderFiles(const KitSet& kit,
                    const std::function<bool(KitFolderFile&& file, std::string& error)>& take,
                    std::string& error);

// Writes the kit into `folder` (made if missing; it must be empty or hold an earlier kit). On a
// fault a folder it made is removed again, with what it had written.
bool saveKitFolder(const KitSet& kit, const std::string& folder, std::string& error);

// `samples` as a WAV file: 32-bit float, one channel, at `rate`.
std::string floatWaveBytes(const SampleData& samples, int rate);

}  // namespace ry
