/*
 * Validation, lossy conversion and trimming all rest on one UTF-8 decoder. decode_at looks at one
 * position and reports a character or a broken prefix together with its length, and the public
 * functions advance by that length. The length is at least 1 even for broken input, so the forward
 * loops end. Nothing here keeps state between calls.
 */
#include "src/base/text.hpp"

#include <cstdint>

namespace orvix::launcher::base {
namespace {

constexpr std::string_view k_replacement = "\xEF\xBF\xBD";

// One step of decoding: a well-formed character, or the maximal invalid prefix at that spot
// (the Unicode recommendation for U+FFFD substitution, which other UTF-8 tools also follow).
struct Step {
  std::size_t length;
  bool valid;
  char32_t code_point;
};

// `pos` must be below `s.size()`, as the first byte is read unchecked. On a fault, `length` counts
// the bytes before the one that broke the sequence: E2 82 41 gives length 2, so 41 is decoded next
// as a character of its own.
Step decode_at(std::string_view s, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t b0 = byte(pos);
  if (b0 < 0x80) return {1, true, b0};
  std::size_t need = 0;
  char32_t cp = 0;
  std::uint8_t lo = 0x80, hi = 0xBF;
  // C0 and C1 are left to the final branch, because they could only begin overlong forms of ASCII.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    // ED 9F BF is U+D7FF, the last character before the surrogates.
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {1, false, 0};
  }
  std::size_t i = 1;
  for (; i <= need; ++i) {
    if (pos + i >= s.size()) return {i, false, 0};
    const std::uint8_t b = byte(pos + i);
    // Only the second byte has a narrowed range; later ones are plain continuation bytes.
    const std::uint8_t l = i == 1 ? lo : 0x80, h = i == 1 ? hi : 0xBF;
    if (b < l || b > h) return {i, false, 0};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {need + 1, true, cp};
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Step st = decode_at(text, pos);
    if (!st.valid) return false;
    pos += st.length;
  }
  return true;
}

std::string to_utf8_lossy(std::string_view bytes) {
  std::string out;
  // A starting size only: one stray byte grows to three in the output.
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    const Step st = decode_at(bytes, pos);
    if (st.valid)
      out.append(bytes.substr(pos, st.length));
    else
      out.append(k_replacement);
    pos += st.length;
  }
  return out;
}

std::string path_to_text(const std::filesystem::path& path) { return to_utf8_lossy(path.native()); }

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const Step st = decode_at(text, begin);
    if (!st.valid || !is_white_space(st.code_point)) break;
    begin += st.length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Walk back to the start of the last character.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) --start;
    const Step st = decode_at(text, start);
    // The length test stops at stray trailing bytes: for 20 80 the walk lands on the space, whose
    // length 1 does not reach `end`.
    if (!st.valid || start + st.length != end || !is_white_space(st.code_point)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace orvix::launcher::base
