/*
 * Detects edits by comparison: the text and caret last recorded are kept beside the stack, and
 * become a snapshot once the field's text differs from them.
 */
#include "src/ui/widgets/input_history.hpp"

#include <algorithm>

#include "src/ui/widgets/text_chars.hpp"

namespace orvix::launcher::ui::widgets {

InputHistory InputHistory::of(const TextInput& input) {
  InputHistory history;
  history.last_text = input.text;
  history.last_caret = input.caret;
  return history;
}

void InputHistory::record(const TextInput& input, double now) {
  if (input.text == last_text) {
    last_caret = input.caret;
    return;
  }
  bool single = char_count(input.text.view()) == char_count(last_text.view()) + 1;
  // Typing a, b, c at 0.0, 0.4 and 0.8 s into an empty field pushes only the empty text; b and c
  // join, so one undo removes all three.
  bool joins = single && last_was_single_insert && now - last_edit_time <= k_undo_merge_secs;
  if (!joins) {
    undo_stack.push_back(InputSnapshot{std::move(last_text), last_caret});
    if (undo_stack.size() > k_undo_limit) undo_stack.pop_front();
  }
  last_text = input.text;
  last_caret = input.caret;
  last_was_single_insert = single;
  last_edit_time = now;
}

bool InputHistory::undo(TextInput& input) {
  if (undo_stack.empty()) return false;
  InputSnapshot snapshot = std::move(undo_stack.back());
  undo_stack.pop_back();
  std::size_t caret = std::min(snapshot.caret, char_count(snapshot.text.view()));
  input.text = snapshot.text;
  input.caret = caret;
  input.selection_anchor.reset();
  // Matching the restored text here makes the next record() see no difference, so an undo is not
  // itself pushed as a new step.
  last_text = std::move(snapshot.text);
  last_caret = caret;
  last_was_single_insert = false;
  return true;
}

}  // namespace orvix::launcher::ui::widgets
