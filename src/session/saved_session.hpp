// The one way to forget the saved session of the game: the current key, and the legacy key's
// copy too when this run could not move that copy over. Owns that run-long rule; the storing and
// wiping themselves belong to the session store.
#pragma once

namespace orvix::launcher::session {

/// Removes the saved session of "vantorel" from every backend. After `keep_legacy_session_copy`
/// in this run it also removes the "van-torel" copy, so a session the user or the server ended
/// cannot come back at the next start from the copy a failed migration left behind.
void clear_saved_session();

/// Records that the legacy copy stays on disk because the migration could not store the session
/// under the current key; from now until the process ends every `clear_saved_session` clears both.
void keep_legacy_session_copy();

/// Whether `keep_legacy_session_copy` was called in this run (for tests).
[[nodiscard]] bool legacy_session_copy_kept();

/// Forgets `keep_legacy_session_copy`, for tests that run several start-ups in one process.
void reset_legacy_session_copy_for_tests();

}  // namespace orvix::launcher::session
