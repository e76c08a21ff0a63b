// Whole-file writes that never leave a half-written or stale file behind, and that keep the file
// they replace: its place behind a symbolic link, its mode, owner and group, and its hard links.
// Whole-file reads that touch only regular files of a sensible size.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace ry {

// No file the program reads for its own formats (patterns, songs, sounds of the test mix) is
// anywhere near this large; a larger one is damaged or not such a file at all.
inline constexpr std::uint64_t kMaxProgramFileBytes = std::uint64_t{64} << 20;
// The most a RIFF wave file can hold: a 32-bit chunk size and its eight bytes of header.
inline constexpr std::uint64_t kMaxWaveFileBytes = (std::uint64_t{1} << 32) + 7;

// Writes `bytes` as the whole content of the file under `path`. Returns true on success. On
// failure the file is as it was, nothing is left behind, and *error (when given) says why.
//
// A symbolic link is written through: its target receives the content and the link stays. A
// file that exists keeps its mode and, where the user may set them, its owner and group; a file
// with more than one hard link, or whose owner cannot be kept, is rewritten in place, its old
// content kept aside in the same folder until the new one is safely on disk. A file the user
// may not write, or that is not a regular file, is refused. Content and folder are synced.
bool writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                         std::string* error = nullptr);

// Puts the finished file `temporary` (made beside `path`, see temporaryNameBeside) in the place
// of `path`, keeping what writeFileAtomically keeps: links, mode, owner and group, hard links; a
// file the user may not write is refused. For files too large to hold in memory at once, such as
// exported mixes. `temporary` is gone afterwards, whether or not the save succeeded.
bool replaceWithFile(const std::string& path, const std::string& temporary,
                     std::string* error = nullptr);

// A fresh name in the folder of `path` for a temporary file, not existing yet, and short enough
// for the folder's file system however long the file name of `path` is.
std::string temporaryNameBeside(const std::string& path);

// Reads a whole regular file. Returns false (and says why) when it cannot be opened or read, is
// a folder, pipe, device or socket (never waiting on one), or holds more than `limit` bytes.
bool readWholeFile(const std::string& path, std::string& bytes, std::string* error = nullptr,
                   std::uint64_t limit = kMaxProgramFileBytes);

}  // namespace ry
