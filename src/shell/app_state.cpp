/*
 * Maps both enums to string literals, so a returned view stays valid for the whole run.
 */
#include "src/shell/app_state.hpp"

namespace orvix::launcher::shell {

std::string_view to_string(AppState state) {
  switch (state) {
    case AppState::Loading: return "Loading";
    case AppState::Launcher: return "Launcher";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return "?";
}

std::string_view to_string(LoginState state) {
  switch (state) {
    case LoginState::EmailInput: return "EmailInput";
    case LoginState::AwaitingCode: return "AwaitingCode";
    case LoginState::CreatePassword: return "CreatePassword";
    case LoginState::ResetPassword: return "ResetPassword";
    case LoginState::LoggedIn: return "LoggedIn";
  }
  return "?";
}

}  // namespace orvix::launcher::shell
