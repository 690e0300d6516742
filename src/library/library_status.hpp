// Deriving the game's status from the library and telling whether the launcher must replace
// itself first. Owns those two rules and the library's start-up value; the model's shapes are
// game_library.hpp, the systems that call these are games_plugin.cpp and its neighbours.
#pragma once

#include <unordered_map>

#include "src/library/game_library.hpp"
#include "src/packages/manifest.hpp"

namespace orvix::launcher::library {

/// The processor family this launcher was built for (tests pass the other one).
inline constexpr packages::HostArch k_build_arch =
#if defined(__aarch64__)
    HostArch::Arm64;
#else
    packages::HostArch::X64;
#endif

/// Whether the manifest's launcher release must replace this launcher: a newer version, or the
/// same version for another build ("arm64" while this is an x64 build). An arm64 build is its
/// own release at the same version. An unreadable version logs WARN "Launcher version in the
/// manifest is unreadable: {}" and needs no update.
bool launcher_update_available(const GameLibrary& library, packages::HostArch build = library::k_build_arch);

/// Recomputes the game's status from the library. `Downloading`, `Installing` and `Running`
/// stay; every other status (a `Failed` one too) is replaced by the derived one.
void refresh_game_status(GameLibrary& library, packages::HostArch build = library::k_build_arch);

/// One entry per game, each with its installed record as read from the game folder now.
std::unordered_map<packages::GameId, GameEntry> build_game_entries();

/// The library at start-up: the entries above, `checking` on, the status derived (`Checking`).
GameLibrary make_game_library();

}  // namespace orvix::launcher::library
