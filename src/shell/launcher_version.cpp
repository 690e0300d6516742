// The launcher's built-in version, and the one translation unit that sees it: the build passes
// it as ORVIX_LAUNCHER_VERSION (the project's version), and a build of another version compiles
// this file alone and links again.
#include "src/shell/config.hpp"

#ifndef ORVIX_LAUNCHER_VERSION
#error "ORVIX_LAUNCHER_VERSION is given by the build (src/CMakeLists.txt)"
#endif

namespace orvix::launcher::shell {

// Constant-initialised, so that code running before main (static initialisers) reads it too.
constinit const std::string_view k_launcher_version = ORVIX_LAUNCHER_VERSION;

}  // namespace orvix::launcher::shell
