/*
 * Trimming, validation and repair all rest on one UTF-8 decoder. Each walks forward from the first
 * byte by the length the decoder reports, and because that length is 1 even for a bad byte, the
 * loops always advance. The suffix test alone ignores encoding and compares bytes.
 */
#include "src/games/text_util.hpp"

#include <array>
#include <cctype>
#include <cstdint>
#include <optional>

namespace orvix::launcher::games {

namespace {

// Decodes one scalar value at `text[i]`; nothing (and `len` 1) for an ill-formed sequence.
std::optional<char32_t> decode(std::string_view text, std::size_t i, std::size_t& len) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  unsigned char c = b(0);
  len = 1;
  if (c < 0x80) return c;
  std::size_t n;
  char32_t cp;
  char32_t min;
  if ((c & 0xE0) == 0xC0) {
    n = 2, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return std::nullopt;
  }
  // Checked before the continuation bytes are read, so a sequence cut off at the end of the text
  // never reads past it.
  if (i + n > text.size()) return std::nullopt;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (b(k) & 0x3F);
  }
  // Refuses overlong forms, surrogates and values past Unicode's end: C0 80 yields 0, below its
  // minimum 0x80, and ED A0 80 yields 0xD800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  len = n;
  return cp;
}

bool is_white_space(char32_t c) {
  static constexpr std::array<char32_t, 25> k_white = {
      0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
      0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t w : k_white)
    if (w == c) return true;
  return false;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t len;
    auto c = decode(text, start, len);
    if (!c || !is_white_space(*c)) break;
    start += len;
  }
  // The decoder only reads forward, so the end is found by scanning everything and remembering
  // where the last kept character stopped. For " a b ", start is 1, end moves to 2 and then 4, and
  // "a b" remains. All-white text leaves both at the size, giving an empty view.
  std::size_t end = start;
  std::size_t i = start;
  while (i < text.size()) {
    std::size_t len;
    auto c = decode(text, i, len);
    i += len;
    if (!c || !is_white_space(*c)) end = i;
  }
  return text.substr(start, end - start);
}

bool is_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len;
    if (!decode(text, i, len)) return false;
    i += len;
  }
  return true;
}

std::string lossy_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len;
    if (decode(text, i, len)) {
      out.append(text.substr(i, len));
    } else {
      // One replacement per bad byte, not per broken character: a text ending in E2 82 gains two.
      // The result can therefore outgrow the reserved size.
      out.append("\xEF\xBF\xBD");
    }
    i += len;
  }
  return out;
}

bool ends_with_ascii_nocase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  std::string_view tail = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(tail[i])) != std::tolower(static_cast<unsigned char>(suffix[i])))
      return false;
  }
  return true;
}

}  // namespace orvix::launcher::games
