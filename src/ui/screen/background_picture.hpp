// The background picture and the game tabs: taking the worker's messages, decoding the newest
// picture of a frame (on a thread of its own, so that no frame waits for it) and showing it on
// the background area; presses on a game tab. Owns these
// two systems; the worker itself belongs to the server connection.
#pragma once

#include <string_view>

#include "orvix/engine/ecs.hpp"
#include "src/ui/screen/log_targets.hpp"

namespace orvix::launcher::ui::screen {

/// Drains the worker's queue; decodes the frame's newest picture off the main thread and shows
/// it in the first frame after the decoding ended (the queue waits meanwhile); records the
/// server's check.
void poll_background_image(engine::SystemContext& ctx);
/// Presses on a game tab; with one game the active tab never changes.
void handle_background_tab_clicks(engine::SystemContext& ctx);

}  // namespace orvix::launcher::ui::screen
