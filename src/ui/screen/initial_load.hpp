// Start-up of the sign-in area: the session saved by an earlier run (moved over from the game's
// former key when needed) and what the game client left at its last exit, applied before the
// launcher screen exists. Owns that one hook; sends nothing to the server.
#pragma once

#include <optional>

#include "orvix/engine/ecs.hpp"
#include "src/session/session_store.hpp"

namespace orvix::launcher::ui::screen {

/// The session saved under the former key "van-torel", stored under "vantorel" too. Only once
/// the new copy is stored is the old one removed (with INFO "Session migrated from van-torel to
/// vantorel"); otherwise it stays, and every later clear of the session in this run clears it
/// as well. Nothing when there is no legacy session.
[[nodiscard]] std::optional<session::FallbackSession> migrate_legacy_session();
/// The same with the legacy session already loaded.
[[nodiscard]] std::optional<session::FallbackSession> migrate_legacy_session(std::optional<session::FallbackSession> legacy);

/// Enter hook of `Loading`: loads the saved session into `SessionData`, applies the logout or
/// return slot, and requests `Launcher` whatever happened.
void setup_initial_load(engine::SystemContext& ctx);

}  // namespace orvix::launcher::ui::screen
