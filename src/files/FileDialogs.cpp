// File-name logic over the platform's dialogs.
#include "files/FileDialogs.h"

#include "app/window/Platform.h"

namespace ry {

namespace {
// Only the space character is trimmed, tabs stay; a name of nothing but spaces gives "", which
// callers take as cancelled.
std::string trimSpaces(const std::string& s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}
}  // namespace

std::size_t characterCount(const std::string& utf8) {
  std::size_t n = 0;
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "é", two bytes, counts
  // as one character.
  for (unsigned char ch : utf8) n += (ch & 0xC0) != 0x80;
  return n;
}

std::string showOpenDialog(Platform& platform, const std::string& filterText,
                           const std::string& title, const std::string& initialFolder) {
  std::string filter = filterText;
  // The appended closing bar ensures a second bar exists: "Patterns|*.rym" becomes
  // "Patterns|*.rym|", with bar 8, end 14 and pattern "*.rym".
  if (filter.empty() || filter.back() != '|') filter += '|';
  // "description|pattern|": the first pair is the one shown.
  const auto bar = filter.find('|');
  const auto end = filter.find('|', bar + 1);
  const FileFilter pair{filter.substr(0, bar), filter.substr(bar + 1, end - bar - 1)};
  const std::string chosen = trimSpaces(platform.openFileDialog(pair, title, initialFolder));
  // An over-long path is dropped without a word, like a cancel, unlike the save dialog, which
  // tells the user.
  if (characterCount(chosen) > kOpenPathLimit) return "";
  return chosen;
}

std::string showSaveDialog(Platform& platform, const std::string& filter, int,
                           const std::string& defaultName) {
  const auto zero = filter.find('\0');
  // With no zero character the whole filter is the description and the pattern is empty.
  const FileFilter pair{filter.substr(0, zero),
                        zero == std::string::npos ? std::string() : filter.substr(zero + 1)};
  std::string chosen = platform.saveFileDialog(pair, defaultName);
  // The name ends at its first zero character, as in a fixed buffer.
  chosen = chosen.substr(0, chosen.find('\0'));
  if (characterCount(chosen) > kSavePathLimit) {
    platform.messageBox("The file name is too long (at most " + std::to_string(kSavePathLimit) +
                            " characters), so nothing was saved:\n" + chosen,
                        "Rytmora");
    return "";
  }
  return chosen;
}

std::string ensureExtension(const std::string& path, const std::string& extension) {
  // A plain substring test: ".rym" leaves "beat.rym.bak" as it is, and ".RYM" does not match
  // ".rym".
  return path.find(extension) == std::string::npos ? path + extension : path;
}

}  // namespace ry
