// The blocking dialogs' handling: a penalty notice left by the game client becomes the review or
// the penalty dialog, and any OK closes every open blocking dialog. Owns these two systems; the
// dialogs' trees are the screen's builders, their scrolling lives in dialog_scroll.
#pragma once

#include "orvix/engine/ecs.hpp"

namespace orvix::launcher::ui::signin {

/// Update: shows a waiting `PendingBanModal` once: status "A" (exactly) opens the review
/// dialog, any other status the penalty dialog with the notice's penalties in order.
void show_pending_ban_modal(engine::SystemContext& ctx);
/// Update: a press on any dialog's OK closes the penalty, review and maintenance dialogs; the
/// sign-in state, the session and the form stay as they were.
void handle_block_modal_dismiss(engine::SystemContext& ctx);

}  // namespace orvix::launcher::ui::signin
