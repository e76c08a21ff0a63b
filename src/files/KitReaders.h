// The kit formats read as KitPlans: our own kit file and a Hydrogen drumkit.xml (SFZ is read in
// SfzReader.h). Each takes the file's text (already read with its size checked) and says what is
// wrong with it when it turns it down; none reads another file.
#pragma once

#include <string>
#include <string_view>

#include "files/KitPlan.h"
#include "files/Parsed.h"

namespace ry {

// Our own kit file, which "Save Kit As..." writes into the kit's folder.
inline constexpr const char* kKitFileName = "rytmora-kit.txt";
inline constexpr std::size_t kMaxKitTextBytes = std::size_t{4} << 20;

// "rytmora-kit 1", then "name <kit name>", then for each place a "[n]" line (1..21) followed by
// "name", "file", "gain" and "pan" lines ("key value"; the value is the rest of the line).
Parsed<KitPlan> readKitFile(std::string_view text);
std::string writeKitFile(const KitPlan& plan);

// drumkit.xml: each instrument with every layer (its velocity range, gain and pitch, in the
// instrument itself or in its components), its volume times its gain, its pan, pitch, random
// pitch, mute group, stop note and MIDI note, in the old and the later forms of the file.
Parsed<KitPlan> readHydrogenKit(std::string_view text);

}  // namespace ry
