// The recovery copy: the whole editor (channels and their row controls, tempo, slots, song
// list, play mode, pattern name, pads) as one file, so that a session cut short by a crash or
// a kill can be brought back. Unlike the pattern and song files it carries a mark, a version
// and a checksum: a copy damaged on disk is recognised and turned down as a whole.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "app/session/EditorSnapshot.h"
#include "files/Parsed.h"

namespace ry {

std::vector<std::uint8_t> encodeRecoveryFile(const EditorSnapshot& snapshot);

// No value, and the reason, when the mark, version, length or checksum do not match, or a
// value lies outside the range its control takes.
Parsed<EditorSnapshot> decodeRecoveryFile(std::span<const std::uint8_t> bytes);

}  // namespace ry
