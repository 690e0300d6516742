#include "src/session/saved_session.hpp"

#include <atomic>

#include "src/session/session_store.hpp"

namespace orvix::launcher::session {

namespace {
// Set once by start-up, read by whichever thread clears; no ordering beyond the flag is needed.
std::atomic<bool> g_legacy_copy_kept{false};
}  // namespace

void clear_saved_session() {
  clear_session(k_session_game_id);
  if (g_legacy_copy_kept.load()) clear_session(k_legacy_session_game_id);
}

void keep_legacy_session_copy() { g_legacy_copy_kept.store(true); }

bool legacy_session_copy_kept() { return g_legacy_copy_kept.load(); }

void reset_legacy_session_copy_for_tests() { g_legacy_copy_kept.store(false); }

}  // namespace orvix::launcher::session
