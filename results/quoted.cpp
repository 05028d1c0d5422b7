#include "results/quoted.h"

#include <cstddef>

namespace trellion {
namespace {

constexpr std::string_view HexDigits = "0123456789abcdef";

// The length of the UTF-8 sequence that starts `text`, with its code point, or 0 where the
// bytes are not valid UTF-8: a stray continuation byte, a sequence cut short, an overlong form,
// a surrogate or a code point past U+10FFFF.
std::size_t Utf8Sequence(std::string_view text, char32_t& codePoint) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 1;
  char32_t lowest = 0;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  } else if ((lead & 0xe0) == 0xc0) {
    length = 2, lowest = 0x80, codePoint = lead & 0x1f;
  } else if ((lead & 0xf0) == 0xe0) {
    length = 3, lowest = 0x800, codePoint = lead & 0x0f;
  } else if ((lead & 0xf8) == 0xf0) {
    length = 4, lowest = 0x10000, codePoint = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return 0;
    codePoint = codePoint << 6 | (byte(i) & 0x3f);
  }
  const bool surrogate = codePoint >= 0xd800 && codePoint <= 0xdfff;
  if (codePoint < lowest || codePoint > 0x10ffff || surrogate) return 0;
  return length;
}

// Control characters (C0, DEL, C1) and the marks that print nothing yet hide or reorder text.
bool NeedsEscape(char32_t c) {
  return c < 0x20 || (c >= 0x7f && c < 0xa0) || (c >= 0x200b && c <= 0x200f) ||
         (c >= 0x2028 && c <= 0x202e) || (c >= 0x2060 && c <= 0x2069) || c == 0xfeff;
}

void AppendHex(std::string& out, char32_t value, int digits) {
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    out += HexDigits[(value >> shift) & 15];
}

// Appends the escaped form of `text` and returns how many bytes of it the first `characters`
// characters take (all of it if it has no more).
std::size_t AppendEscaped(std::string& out, std::string_view text, bool inQuotes,
                          std::size_t characters) {
  std::size_t at = 0;
  for (std::size_t count = 0; at < text.size() && count < characters; ++count) {
    char32_t c = 0;
    const std::size_t length = Utf8Sequence(text.substr(at), c);
    if (length == 0) {
      out += "\\x";
      AppendHex(out, static_cast<unsigned char>(text[at]), 2);
      ++at;
      continue;
    }
    const bool octalNext = at + 1 < text.size() && text[at + 1] >= '0' && text[at + 1] <= '7';
    if (c == 0 && !octalNext) {
      out += "\\0";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\\' || (c == '"' && inQuotes)) {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x80 && NeedsEscape(c)) {
      out += "\\x";
      AppendHex(out, c, 2);
    } else if (NeedsEscape(c)) {
      out += "\\u";
      AppendHex(out, c, 4);
    } else {
      out += text.substr(at, length);
    }
    at += length;
  }
  return at;
}

}  // namespace

std::string Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendEscaped(out, text, false, text.size());
  return out;
}

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  const std::size_t shown = AppendEscaped(out, text, true, QuotedCharacters);
  if (shown == text.size()) return out + '"';
  return out + "…\" (" + std::to_string(text.size()) + " bytes)";
}

std::string_view WithoutByteOrderMark(std::string_view text) {
  constexpr std::string_view ByteOrderMark = "\xef\xbb\xbf";
  return text.starts_with(ByteOrderMark) ? text.substr(ByteOrderMark.size()) : text;
}

}  // namespace trellion
