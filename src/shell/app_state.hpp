// The two state machines that gate the launcher's systems: AppState and its sub-state
// LoginState, with their names for logs. Does not decide when they change (the sign-in flow does).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvix::launcher::shell {

/// The application state: `Loading` until the saved sessions are loaded, then `Launcher` for good.
enum class AppState : std::uint8_t {
  /// Initial: the saved sessions are loaded on entering it.
  Loading = 0,
  /// The launcher screen exists.
  Launcher = 1,
};

/// The sign-in form shown; exists only while AppState is `Launcher`, starting at `EmailInput`.
enum class LoginState : std::uint8_t {
  EmailInput = 0,
  AwaitingCode = 1,
  CreatePassword = 2,
  ResetPassword = 3,
  LoggedIn = 4,
};

/// The variant's name, as logs print it.
std::string_view to_string(AppState state);
/// The variant's name, as logs print it.
std::string_view to_string(LoginState state);

/// How logs name the schedule run on leaving `state`: "OnExit(<variant>)".
template <class S>
std::string on_exit_name(S state) {
  return "OnExit(" + std::string(to_string(state)) + ")";
}

}  // namespace orvix::launcher::shell
