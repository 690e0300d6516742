// Character indexing of UTF-8 text: every caret, selection, length and limit of the widget kit
// counts Unicode scalar values. Owns the mapping from character indices to byte offsets; does
// not validate or repair UTF-8 (a continuation byte never starts a character, whatever precedes).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "orvix/secret_string.hpp"

namespace orvix::launcher::ui::widgets {

/// The number of characters (Unicode scalar values) of a UTF-8 text; nothing is cached.
[[nodiscard]] std::size_t char_count(std::string_view text);

/// The byte offset at which the character `index` starts, or the text's byte length when
/// `index` is not less than the number of characters.
[[nodiscard]] std::size_t byte_offset(std::string_view text, std::size_t index);

/// The characters from `from` (inclusive) to `to` (exclusive); both are clamped to the text and
/// an empty view is returned when `from` is not before `to`.
[[nodiscard]] std::string_view char_slice(std::string_view text, std::size_t from, std::size_t to);

/// Removes the characters from `start` to `end` (exclusive). Indices past the end count as the
/// end; a start after the end removes nothing, since callers only pass ordered ranges and the
/// unsigned arithmetic must not wrap.
void remove_char_range(SecretString& text, std::size_t start, std::size_t end);

/// Inserts `piece` before the character `index` (the end when `index` is past it).
void insert_at_char(SecretString& text, std::size_t index, std::string_view piece);

/// The byte offset just past the character that starts at byte `pos` (which must be inside the
/// text): counted the same way as `char_count`, so walks and counts always agree.
[[nodiscard]] std::size_t next_char_end(std::string_view text, std::size_t pos);

}  // namespace orvix::launcher::ui::widgets
