// Whole-file reads with their messages.
#include "files/BeatFileRead.h"

#include <filesystem>
#include <span>

#include "files/AtomicFile.h"

namespace ry {

namespace {
std::string quoted(const std::string& path) {
  return "\"" + path + "\"";
}

// A detail from a reader or the file system as a sentence of its own: "The tempo 999 is ...".
std::string sentence(std::string detail) {
  // An empty detail stays empty, so fileMessage then gives the headline, a newline and nothing
  // more.
  if (detail.empty()) return detail;
  // Only an ASCII lower-case first letter is raised, and a full stop is added if it is missing:
  // "tempo 999 is out of range" becomes "Tempo 999 is out of range.".
  if (detail.front() >= 'a' && detail.front() <= 'z')
    detail.front() = static_cast<char>(detail.front() - 'a' + 'A');
  if (detail.back() != '.') detail += '.';
  return detail;
}

// `kind` is "pattern" or "song".
template <class Read, class Decode>
Read readChecked(const std::string& path, const std::string& kind, Decode decode) {
  Read out;
  std::string bytes, why;
  if (!readWholeFile(path, bytes, &why)) {
    out.error = fileMessage("Could not open the " + kind + " file " + quoted(path) + ".", why);
    return out;
  }
  // The decoder sees the read bytes as unsigned without a copy, so `bytes` must outlive the call.
  auto parsed = decode({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  if (!parsed.value) {
    out.error = fileMessage(quoted(path) + " is not a Rytmora " + kind + " file, or it is damaged.",
                            parsed.error);
    return out;
  }
  // On success `error` stays empty. Callers tell the cases apart by whether `file` is set.
  out.file = std::move(parsed.value);
  return out;
}
}  // namespace

std::string fileMessage(const std::string& headline, const std::string& detail) {
  return headline + "\n" + sentence(detail);
}

PatternRead readPatternFile(const std::string& path) {
  return readChecked<PatternRead>(path, "pattern", decodePatternFile);
}

SongRead readSongFile(const std::string& path) {
  return readChecked<SongRead>(path, "song", decodeSongFile);
}

ExtrasRead readExtrasBeside(const std::string& beatPath) {
  ExtrasRead out;
  const std::string extrasPath = extrasPathFor(beatPath);
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link still counts and is reported by
  // readWholeFile below. No file at all gives empty extras with no note. The error code keeps a
  // failed check from throwing.
  if (!std::filesystem::exists(std::filesystem::symlink_status(extrasPath, ec))) return out;
  std::string bytes, why;
  // Limited to kMaxExtrasBytes (1 MiB) rather than the 64 MiB default, the same bound
  // decodeBeatExtras enforces.
  if (!readWholeFile(extrasPath, bytes, &why, kMaxExtrasBytes)) {
    out.note =
        fileMessage("Could not read " + quoted(extrasPath) + "; the file opens without it.", why);
    return out;
  }
  Parsed<BeatExtras> parsed = decodeBeatExtras(bytes);
  if (!parsed.value) {
    out.note =
        fileMessage(quoted(extrasPath) + " is damaged; the file opens without it.", parsed.error);
    return out;
  }
  out.extras = std::move(*parsed.value);
  return out;
}

}  // namespace ry
