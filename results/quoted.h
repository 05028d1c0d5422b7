#pragma once

#include <string>
#include <string_view>

namespace trellion {

// How many characters of a field or line Quoted shows before it cuts the rest.
constexpr int QuotedCharacters = 60;

// `text` made safe to print in a message: control characters, the invisible marks that hide or
// reorder text (zero-width spaces, direction overrides, the byte-order mark) and bytes that are
// not valid UTF-8 are escaped as \0, \t, \n, \r, \xHH or \uHHHH, and a backslash is doubled,
// so that printing the message cannot steer a terminal or hide part of it. A NUL before an
// octal digit is \x00, so that it does not read as an octal escape. Nothing is cut.
std::string Escaped(std::string_view text);

// `text` in double quotes, escaped as by Escaped and with its own double quotes escaped. Past
// QuotedCharacters characters the rest is cut, and an ellipsis and the whole size in bytes
// follow: "abc…" (3145728 bytes).
std::string Quoted(std::string_view text);

// `text` without the UTF-8 byte-order mark some editors start a file with; it says nothing about
// the content.
std::string_view WithoutByteOrderMark(std::string_view text);

}  // namespace trellion
