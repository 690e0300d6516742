// The e-mailed code of the code step and of the password reset: editing of the six one-character
// cells (typing, deletion, paste, undo, the focus moving between them), their display, the code's
// validity countdown and the resend link with its cooldown. Owns these systems and the cells'
// reading helpers; does not build the cells (the form builders do) nor submit the code.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "orvix/engine/ecs.hpp"
#include "orvix/secret_string.hpp"

namespace orvix::launcher::ui::signin {

/// Number of code cells: two groups of three.
inline constexpr std::size_t k_code_cells = 6;
/// Undo steps kept per form.
inline constexpr std::size_t k_code_undo_depth = 100;
/// Seconds a code stays valid, and seconds before the resend link works again.
inline constexpr float k_code_validity_secs = 300.0F;
inline constexpr float k_resend_cooldown_secs = 60.0F;

/// One cell of the code as the systems see it: its entity, its position 0 to 5 (first group
/// 0 to 2, second group 3 to 5) and whether it has the keyboard focus.
struct CodeCell {
  engine::Entity entity;
  std::size_t position = 0;
  bool focused = false;
};

/// The cells that exist, ordered by position (stable for equal positions).
std::vector<CodeCell> code_cells(engine::World& world);

/// The ASCII letters and digits of `text` in order, letters in upper case; none when nothing is
/// left. Held as a secret: it is a piece of a code.
std::optional<SecretString> filter_code_chars(std::string_view text);

/// A copy of each entity's text input, in the given order; empty for an entity without one.
std::vector<SecretString> collect_input_texts(const std::vector<engine::Entity>& entities, const engine::World& world);

/// The code typed so far: the first group's cells by index, then the second group's. The
/// code is complete when this is 6 bytes long (cells hold only ASCII letters and digits).
SecretString read_code_inputs(engine::World& world);

/// One state of the cells before an edit, for Control+Z.
struct CodeUndoEntry {
  std::vector<SecretString> texts;
  std::size_t position = 0;
};

/// The undo history of `handle_code_input`; it starts afresh whenever the set of cells changes.
struct CodeUndo {
  std::vector<engine::Entity> cells;
  /// Oldest first; at most `k_code_undo_depth` after each run.
  std::vector<CodeUndoEntry> history;
};

/// Update: the keyboard editing of the focused cell and the moving of the focus.
void handle_code_input(engine::SystemContext& ctx);
/// Update, after `handle_code_input`: each cell's character and caret.
void update_code_digit_display(engine::SystemContext& ctx);
/// Update, after the widget kit's focus on press: a press on a cell focuses the first empty one.
void redirect_code_box_click(engine::SystemContext& ctx);
/// Update: the countdown ran out: back to the e-mail form, the pending request dropped.
void handle_code_timer_expired(engine::SystemContext& ctx);
/// Enter `AwaitingCode` and `ResetPassword`: the resend link waits 60 s from now.
void start_resend_cooldown(engine::SystemContext& ctx);
/// Update: restarts the cooldown and the countdowns after a confirmed resend, and keeps the
/// link's label and colour in step with the cooldown.
void update_resend_link(engine::SystemContext& ctx);
/// Update: a press on the ready resend link asks for a new code.
void handle_resend_click(engine::SystemContext& ctx);

}  // namespace orvix::launcher::ui::signin
