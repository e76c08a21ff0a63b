// What a message may quote from a file or a user: names and values come from outside and may be
// millions of bytes long, hold control characters or NUL, or be hundreds of thousands of names.
// Every message that quotes them bounds what it quotes, escapes what a terminal or a dialog would
// act on, and lists a few names then says how many more there are.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ry {

// `text` in double quotes, its control characters (and NUL, DEL) escaped as \n, \t, \r or \xNN,
// cut after about `most` characters with "..." and the full length in bytes.
std::string quotedForMessage(std::string_view text, std::size_t most = 120);

// "a, b, c", or the first `shown` names then "and N more"; each name bounded and escaped as by
// quotedForMessage, without the quotes.
std::string listForMessage(const std::vector<std::string>& names, std::size_t shown = 5);

// A whole message made safe to show: control characters other than line breaks and tabs escaped,
// at most `mostLines` lines and `mostBytes` bytes, the rest replaced by a line saying how much
// was left out.
std::string boundedMessage(std::string_view text, std::size_t mostBytes = 4000,
                           std::size_t mostLines = 40);

}  // namespace ry
