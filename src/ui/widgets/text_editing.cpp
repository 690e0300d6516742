#include "src/ui/widgets/text_editing.hpp"

#include <sodium.h>

#include <algorithm>
#include <string>

#include "src/ui/widgets/text_chars.hpp"

namespace orvix::launcher::ui::widgets {

namespace {

using Named = EditKey::Named;

void select_all(TextInput& input) {
  input.selection_anchor = 0;
  input.caret = char_count(input.text.view());
}

/// The selection as an ordered, non-empty range, if there is one.
std::optional<std::pair<std::size_t, std::size_t>> selected_range(const TextInput& input) {
  if (!input.selection_anchor || *input.selection_anchor == input.caret) return std::nullopt;
  return std::pair{std::min(*input.selection_anchor, input.caret), std::max(*input.selection_anchor, input.caret)};
}

/// Copies the selection to the clipboard; false when there is nothing to copy or the clipboard
/// refused it. Password text never reaches the clipboard.
bool copy_selection(const TextInput& input, engine::platform::WindowBackend* clipboard) {
  if (input.kind == InputKind::Password || !clipboard) return false;
  auto range = selected_range(input);
  if (!range) return false;
  return clipboard->set_clipboard_text(char_slice(input.text.view(), range->first, range->second)).has_value();
}

/// Ctrl+V. An empty clipboard reads as a failure: the platform cannot tell it from an error,
/// and a failed paste must leave the field, selection included, as it was.
EditOutcome paste(TextInput& input, engine::platform::WindowBackend* clipboard) {
  if (!clipboard) return EditOutcome::Unchanged;
  auto content = clipboard->clipboard_text();
  if (!content) return EditOutcome::Unchanged;
  delete_selection(input);
  insert_limited(input, *content);
  // The platform hands the text over in an ordinary string; do not leave a pasted password
  // behind in freed memory.
  if (!content->empty()) sodium_memzero(content->data(), content->size());
  return EditOutcome::Modified;
}

EditOutcome apply_command(TextInput& input, const EditKey& key, engine::platform::WindowBackend* clipboard) {
  if (is_shortcut(key, 'a')) {
    select_all(input);
    return EditOutcome::Modified;
  }
  if (is_shortcut(key, 'c')) {
    copy_selection(input, clipboard);
    return EditOutcome::Unchanged;
  }
  if (is_shortcut(key, 'x')) {
    if (!copy_selection(input, clipboard)) return EditOutcome::Unchanged;
    delete_selection(input);
    return EditOutcome::Modified;
  }
  if (is_shortcut(key, 'v')) return paste(input, clipboard);
  return EditOutcome::Unchanged;
}

/// A typed character key or Space: replaces the selection, then inserts what fits. Inserting
/// only what fits keeps a multi-character key (from an input method) within `max_len`, like a
/// paste; a one-character key behaves as a plain limit check.
void type_text(TextInput& input, std::string_view text) {
  delete_selection(input);
  insert_limited(input, text);
}

}  // namespace

bool is_shortcut(const EditKey& key, char lower) {
  if (key.named != Named::Character || key.text.size() != 1) return false;
  char c = key.text[0];
  return c == lower || c == static_cast<char>(lower - 'a' + 'A');
}

void delete_selection(TextInput& input) {
  if (!input.selection_anchor) return;
  std::size_t lo = std::min(*input.selection_anchor, input.caret);
  std::size_t hi = std::max(*input.selection_anchor, input.caret);
  remove_char_range(input.text, lo, hi);
  input.caret = std::min(lo, char_count(input.text.view()));
  input.selection_anchor.reset();
}

std::size_t insert_limited(TextInput& input, std::string_view piece) {
  std::size_t n = char_count(input.text.view());
  std::size_t room = n >= input.max_len ? 0 : input.max_len - n;
  SecretString kept;
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < piece.size() && count < room;) {
    std::size_t end = next_char_end(piece, pos);
    std::string_view ch = piece.substr(pos, end - pos);
    pos = end;
    if (ch == "\r" || (ch == "\n" && !input.multiline)) continue;
    if (input.kind == InputKind::Email && ch.size() == 1 && ch[0] >= 'A' && ch[0] <= 'Z') {
      kept.push_back(static_cast<char>(ch[0] - 'A' + 'a'));
    } else {
      kept.append(ch);
    }
    ++count;
  }
  std::size_t at = std::min(input.caret, n);
  if (count > 0) insert_at_char(input.text, at, kept.view());
  input.caret = at + count;
  return count;
}

EditOutcome apply_key(TextInput& input, const EditKey& key, bool command, engine::platform::WindowBackend* clipboard) {
  if (command) return apply_command(input, key, clipboard);
  std::size_t n = char_count(input.text.view());
  switch (key.named) {
    case Named::Character:
      type_text(input, key.text);
      return EditOutcome::Modified;
    case Named::Space:
      type_text(input, " ");
      return EditOutcome::Modified;
    case Named::Enter:
      // Checked before the selection goes, so a full field keeps its selection too.
      if (!input.multiline || n >= input.max_len) return EditOutcome::Unchanged;
      type_text(input, "\n");
      return EditOutcome::Modified;
    case Named::Left:
      input.selection_anchor.reset();
      if (input.caret > 0) --input.caret;
      return EditOutcome::Modified;
    case Named::Right:
      input.selection_anchor.reset();
      if (input.caret < n) ++input.caret;
      return EditOutcome::Modified;
    case Named::Home:
      input.selection_anchor.reset();
      input.caret = 0;
      return EditOutcome::Modified;
    case Named::End:
      input.selection_anchor.reset();
      input.caret = n;
      return EditOutcome::Modified;
    case Named::Backspace:
      if (input.selection_anchor) {
        delete_selection(input);
      } else if (input.caret > 0) {
        remove_char_range(input.text, input.caret - 1, input.caret);
        --input.caret;
      }
      return EditOutcome::Modified;
    case Named::Delete:
      if (input.selection_anchor) {
        delete_selection(input);
      } else if (input.caret < n) {
        remove_char_range(input.text, input.caret, input.caret + 1);
      }
      return EditOutcome::Modified;
    case Named::Other:
      return EditOutcome::Unchanged;
  }
  return EditOutcome::Unchanged;
}

}  // namespace orvix::launcher::ui::widgets
