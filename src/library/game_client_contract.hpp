// What the launcher and the game client agree on beyond the session slots and the lock: the two
// environment variables of the client's start and the development toolchain's library query.
// Owns these names only (shared with the test client); starting the client is game_process.hpp.
#pragma once

#include <string_view>

namespace orvix::launcher::library {

/// Set to the game folder (or a development build's folder): where the client finds its assets.
inline constexpr std::string_view k_asset_root_variable = "VANTOREL_ASSET_ROOT";
/// Set by the client's build tool for programs it runs itself; removed, so that a client started
/// by the launcher never looks for its assets in a source checkout.
inline constexpr std::string_view k_manifest_dir_variable = "VANTOREL_MANIFEST_DIR";
/// The development toolchain's compiler, looked up on "PATH".
inline constexpr std::string_view k_dev_toolchain_compiler = "c++";
/// Its one argument, which prints the folder of the target's run-time libraries.
inline constexpr std::string_view k_dev_toolchain_libdir_query = "-print-file-name=";

}  // namespace orvix::launcher::library
