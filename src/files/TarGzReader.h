// A gzip'd tar archive read into memory, never unpacked onto disk: the regular files' names and
// bytes. Made for kit archives from elsewhere, so everything is checked before it is read: each
// header's checksum, a claimed size against the limits before any byte of it is taken, names
// that are absolute or climb out with "..", and links, devices and FIFOs refuse the archive.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ry {

// What an archive may hold at most: the sum of its files' sizes, one file, and its entries.
inline constexpr std::uint64_t kMaxArchiveTotalBytes = std::uint64_t{1} << 30;
inline constexpr std::uint64_t kMaxArchiveFileBytes = std::uint64_t{128} << 20;
inline constexpr std::size_t kMaxArchiveEntries = 20000;

struct TarFile {
  std::string name;  // relative, '/' between parts, no "." or empty parts
  std::uint64_t size = 0;
  std::string bytes;  // empty unless kept
  bool kept = false;
};

struct TarReadOptions {
  // Whether a regular file's bytes are kept (null: all are); the others are passed over.
  std::function<bool(const std::string& name, std::uint64_t size)> keep;
  // Ends the read after the first file kept (for a look at one file of a large archive).
  bool stopAfterFirstKept = false;
};

struct TarRead {
  std::vector<TarFile> files;  // every regular file, in the archive's order
  std::string error;           // one sentence's end ("the entry "x" is a link"); "" when read
  bool ok() const { return error.empty(); }
};

// From the compressed bytes in memory.
TarRead readTarGz(std::string_view compressed, const TarReadOptions& options = {});
// From a file, read in parts: only what is kept is held in memory.
TarRead readTarGzFile(const std::string& path, const TarReadOptions& options = {});

}  // namespace ry
