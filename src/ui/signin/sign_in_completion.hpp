// The answers that end a sign-in: a checked login code, a checked registration (code or new
// password) and a resumed saved session, with the completion that fills `SessionData`, saves the
// session when asked and raises `SessionReady`. Owns those three answers; the shared steps and
// the other answers are in auth_responses.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "orvix/secret_string.hpp"
#include "src/net/network_types.hpp"
#include "src/ui/signin/auth_responses.hpp"

namespace orvix::launcher::ui::signin {

/// A successful sign-in as `complete_sign_in` applies it.
struct CompletedSignIn {
  orvix::SecretString refresh_token;
  std::string nickname;
  std::optional<std::string> penalty_status;
  std::int32_t player_id = 0;
  std::optional<std::int32_t> public_id;
};

/// Saves the session when `keep` (before the token in memory is replaced), stores the account in
/// `SessionData`, ends the exchange with `Disconnect`, goes to `LoggedIn` and raises one
/// `SessionReady`. `persistent` only ever turns on here.
void complete_sign_in(AnswerContext& answers, CompletedSignIn record, bool keep);

/// Ends the exchange but keeps the account shown: drops a waiting launch, sends `Disconnect`
/// and goes to `LoggedIn` unless already there.
void close_connection_keep_account(AnswerContext& answers);

/// The nickname of an answer without one: the e-mail before its first "@" (all of it without).
[[nodiscard]] std::string default_nickname(const std::string& email);

void on_login_code_result(AnswerContext& answers, const net::SignInRecord& record);
void on_registration_result(AnswerContext& answers, const net::SignInRecord& record);
void on_quick_access_result(AnswerContext& answers, const net::QuickAccessRecord& record);

}  // namespace orvix::launcher::ui::signin
