/*
 * Maps character indices to byte offsets by scanning from the start and counting the bytes that
 * are not continuations.
 */
#include "src/ui/widgets/text_chars.hpp"

#include <algorithm>

namespace orvix::launcher::ui::widgets {

namespace {

// Continuation bytes have the form 10xxxxxx: in "é" (C3 A9), A9 & C0 gives 80, so only C3 counts.
bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

std::size_t char_count(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char b) { return !is_continuation(b); }));
}

// In "aéb" the characters start at bytes 0, 1 and 3; index 3 gives 4, the byte length.
std::size_t byte_offset(std::string_view text, std::size_t index) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_continuation(text[i])) continue;
    if (seen == index) return i;
    ++seen;
  }
  return text.size();
}

std::string_view char_slice(std::string_view text, std::size_t from, std::size_t to) {
  if (from >= to) return {};
  std::size_t a = byte_offset(text, from);
  std::size_t b = byte_offset(text, to);
  // With from before to, b is never less than a, so the length cannot wrap.
  return text.substr(a, b - a);
}

void remove_char_range(SecretString& text, std::size_t start, std::size_t end) {
  if (start >= end) return;
  std::size_t a = byte_offset(text.view(), start);
  std::size_t b = byte_offset(text.view(), end);
  text.erase(a, b - a);
}

void insert_at_char(SecretString& text, std::size_t index, std::string_view piece) {
  text.insert(byte_offset(text.view(), index), piece);
}

std::size_t next_char_end(std::string_view text, std::size_t pos) {
  // Stepping first guarantees progress even on a stray continuation byte, so loops over the text
  // end.
  ++pos;
  while (pos < text.size() && is_continuation(text[pos])) ++pos;
  return pos;
}

}  // namespace orvix::launcher::ui::widgets
