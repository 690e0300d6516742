// The undo history of a text field: snapshots of earlier contents, with a fast run of typed
// characters merged into one step, and their restoration. Owns the recording and undo rules;
// does not own when they run (input_systems) or the clock (the framework's time).
#pragma once

#include <cstddef>
#include <deque>

#include "orvix/secret_string.hpp"
#include "src/ui/widgets/text_input.hpp"

namespace orvix::launcher::ui::widgets {

/// The most snapshots a field keeps; the oldest is dropped beyond it.
inline constexpr std::size_t k_undo_limit = 100;
/// Single-character insertions at most this far apart (seconds) form one undo step.
inline constexpr double k_undo_merge_secs = 1.0;

/// One earlier state of a field: its text and its caret just before the change that pushed it.
/// The text is held in the zeroing string: a password's snapshots are as secret as the password.
struct InputSnapshot {
  SecretString text;
  std::size_t caret = 0;
};

/// The undo history of one field (a component beside its `TextInput`).
struct InputHistory {
  /// Earlier states to return to, oldest first; at most `k_undo_limit`.
  std::deque<InputSnapshot> undo_stack;
  /// The text as last recorded.
  SecretString last_text;
  /// The caret as last recorded: the caret the next snapshot will hold.
  std::size_t last_caret = 0;
  /// Seconds since start-up of the last recorded text change.
  double last_edit_time = 0.0;
  /// Whether the last recorded change made the text exactly one character longer.
  bool last_was_single_insert = false;

  /// A fresh history of a field as it stands.
  static InputHistory of(const TextInput& input);

  /// Records the field's current state at `now` (seconds since start-up): a caret move only
  /// updates the remembered caret; a text change pushes the previous state, unless it continues
  /// a run of single-character insertions within `k_undo_merge_secs` of the previous one.
  void record(const TextInput& input, double now);

  /// Restores the newest snapshot into the field (caret clamped to its text, selection
  /// cleared); false, changing nothing, when there is none.
  bool undo(TextInput& input);
};

}  // namespace orvix::launcher::ui::widgets
