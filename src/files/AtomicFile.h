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
//
// With Durability::kSyncLater the new content takes the file's place without waiting for the
// disk (no sync before the rename), and the caller syncs it later with syncToDisk: a program
// that is killed loses nothing, while a crash of the whole system before that sync may leave the
// file's newest content incomplete. For files that are rewritten every few seconds and carry
// their own checksum, where an up-to-date copy matters more than waiting for a slow disk.
enum class Durability { kSynced, kSyncLater };
bool writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                         std::string* error = nullptr, Durability durability = Durability::kSynced);

// Syncs a file written with Durability::kSyncLater and its folder. False when the file cannot be
// opened or synced.
bool syncToDisk(const std::string& path);

// Puts the finished file `temporary` (made beside `path`, see temporaryNameBeside) in the place
// of `path`, keeping what writeFileAtomically keeps: links, mode, owner and group, hard links; a
// file the user may not write is refused. For files too large to hold in memory at once, such as
// exported mixes. `temporary` is gone afterwards, whether or not the save succeeded.
bool replaceWithFile(const std::string& path, const std::string& temporary,
                     std::string* error = nullptr);

// A fresh name for a temporary file beside the file that writing to `path` reaches (symbolic
// links followed, so that the finished file can be renamed into place): ".NAME.tmpPID-N", not
// existing yet, and short enough for the folder's file system however long NAME is. `kind`
// replaces "tmp" for files that are not debris when left behind (a copy of a file's old content).
std::string temporaryNameBeside(const std::string& path, const char* kind = "tmp");

// The file that writing to `path` reaches: symbolic links followed; `path` itself when they
// cannot be.
std::string writeTargetOf(const std::string& path);

// Removes, from `folder` only, the temporary files (named as temporaryNameBeside names them) that
// this user's programs left when they were killed: regular files owned by the user whose process
// no longer runs. Returns how many were removed.
int removeStaleTemporaries(const std::string& folder);

// Reads a whole regular file. Returns false (and says why) when it cannot be opened or read, is
// a folder, pipe, device or socket (never waiting on one), or holds more than `limit` bytes.
bool readWholeFile(const std::string& path, std::string& bytes, std::string* error = nullptr,
                   std::uint64_t limit = kMaxProgramFileBytes);

// A regular file opened to be read in parts, with readWholeFile's checks: what a reader that
// takes only some of a large file (a project's entries) uses, so its memory stays with what it
// takes.
class PartFile {
 public:
  PartFile() = default;
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;
  ~PartFile();

  // False (and why) as readWholeFile says it.
  bool open(const std::string& path, std::uint64_t limit, std::string* error = nullptr);
  std::uint64_t size() const { return size_; }
  // Up to `n` bytes from `offset` into `out` (fewer at the end of the file); false on a read error.
  bool readAt(std::uint64_t offset, std::size_t n, std::string& out,
              std::string* error = nullptr) const;

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace ry
