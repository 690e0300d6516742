// Ending the launcher's process from any thread: flush what was logged and printed, then leave
// without running static destructors. Owns that one way out; does not decide when to take it.
#pragma once

namespace orvix::launcher::shell {

/// Flushes every logger, standard output and standard error, then `_exit(status)`. Used where
/// worker threads may still run: `exit` (or returning from `main`) would destroy statics that
/// SDL, the loggers and those workers still use.
[[noreturn]] void end_process_now(int status);

}  // namespace orvix::launcher::shell
