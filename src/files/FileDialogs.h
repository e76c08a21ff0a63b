// The two file-name operations every command goes through, over the raw dialogs of the
// platform, and the extension rule of the save commands.
#pragma once

#include <string>

namespace ry {

class Platform;

// filter: description "|" pattern, with or without the closing "|". Returns the chosen existing
// file's path, trimmed of spaces, or "" when cancelled or longer than 254 characters.
std::string showOpenDialog(Platform& platform, const std::string& filter, const std::string& title,
                           const std::string& initialFolder);

// filter: description, one zero character, pattern. Returns the name the user typed or chose,
// or "" when cancelled. A name longer than 127 characters is refused with a message to the user
// (so a save is never silently dropped) and gives "".
std::string showSaveDialog(Platform& platform, const std::string& filter, int flags,
                           const std::string& defaultName);

inline constexpr int kSaveDialogFlags = 2052;
inline constexpr std::size_t kOpenPathLimit = 254;
inline constexpr std::size_t kSavePathLimit = 127;

// Appends `extension` unless it occurs anywhere in the path (exact case).
std::string ensureExtension(const std::string& path, const std::string& extension);

// Characters of a UTF-8 text (not bytes).
std::size_t characterCount(const std::string& utf8);

}  // namespace ry
