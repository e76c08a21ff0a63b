// Whole-file writes that never leave a half-written or stale file behind: the content goes
// to a temporary file in the target's folder, which is then renamed over the target.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace ry {

// Returns true on success. On failure the target is untouched, the temporary file is
// removed and *error (when given) says what went wrong.
bool writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                         std::string* error = nullptr);

// A fresh name in the folder of `path` for a temporary file, not existing yet.
std::string temporaryNameBeside(const std::string& path);

// Reads a whole file. Returns false (and says why) when it cannot be opened or read.
bool readWholeFile(const std::string& path, std::string& bytes, std::string* error = nullptr);

}  // namespace ry
