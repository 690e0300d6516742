// Server answers and errors as messages: penalty dates, reason texts, rejections and the five
// answer mappings over every refusal reason.
#include "src/net/answers.hpp"

#include <gtest/gtest.h>

#include "orvix/engine/log.hpp"
#include "orvix/protocol/log_form.hpp"

namespace orvix::launcher::net {
namespace {

namespace server = protocol::server;
namespace ae = protocol::auth_error;

// Dates are written at a fixed UTC-3 with the seconds cut off: 10800 is 03:00 UTC and gives
// midnight, and 1700000000, which is 22:13:20 UTC, gives 19:13. A time below zero counts as zero,
// so -1 gives 21:00 and not 20:59. The last two rows stand for a leap day and the final minute of
// the year 9999.
TEST(PenaltyDates, FixedOffsetAndNegativeTimes) {
  struct Case {
    std::int64_t unix_s;
    const char* text;
  };
  const Case cases[] = {
      {0, "1969-12-31 21:00"},          {-1, "1969-12-31 21:00"},   {-5000000000, "1969-12-31 21:00"},
      {10800, "1970-01-01 00:00"},      {1700000000, "2023-11-14 19:13"}, {951793200, "2000-02-29 00:00"},
      {253402311599, "9999-12-31 23:59"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unix_s);
    EXPECT_EQ(penalty_date_text(c.unix_s), c.text);
  }
  // An unsigned wire time above 2^63 reads as negative.
  protocol::Penalty wire{"cheat", std::nullopt, std::nullopt, 0xffffffffffffff00ULL, std::nullopt};
  // Taken as a signed number the start is -256, which gets the same text as zero. With no end time
  // the row says "Permanent".
  EXPECT_EQ(format_penalty_dates(wire),
            (PenaltyRow{"cheat", "1969-12-31 21:00", "Permanent", std::nullopt, std::nullopt}));
  protocol::Penalty ends{"chat", "spam", "log", 10800, 1700000000};
  // The wire value carries its two times last, but the row puts the dates right after the kind and
  // the optional texts behind them. All five values differ, so a swapped pair of fields shows up
  // here.
  EXPECT_EQ(format_penalty_dates(ends), (PenaltyRow{"chat", "1970-01-01 00:00", "2023-11-14 19:13", "spam", "log"}));
}

// A lock is told in whole minutes, rounded up and at least 1: 0, 1 and 60 seconds all give 1 min,
// 61 gives 2 min, and 3600 stays 60 min because there is no hour form. A rate limit is told in
// seconds, and with 0 seconds it falls back to the general sign-in text. Reasons without a time in
// their text ignore the argument, as Internal does with 9.
TEST(AuthErrorText, ArgumentsAndKeys) {
  struct Case {
    protocol::AuthError reason;
    std::uint32_t retry_after_s;
    std::string text;
  };
  const Case cases[] = {
      {ae::AccountLocked{}, 0, "Too many wrong codes. Try again in 1 min."},
      {ae::AccountLocked{}, 1, "Too many wrong codes. Try again in 1 min."},
      {ae::AccountLocked{}, 60, "Too many wrong codes. Try again in 1 min."},
      {ae::AccountLocked{}, 61, "Too many wrong codes. Try again in 2 min."},
      {ae::AccountLocked{}, 3600, "Too many wrong codes. Try again in 60 min."},
      {ae::RateLimited{}, 0, "Couldn't sign in. Please try again."},
      {ae::RateLimited{}, 45, "Too many attempts. Wait 45 s and try again."},
      {ae::SessionExpired{}, 0, "Your session has expired. Please sign in again."},
      {ae::CodeExpired{}, 0, "Code expired. A new code was sent to your e-mail."},
      {ae::Internal{}, 9, "Couldn't sign in. Please try again."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.retry_after_s);
    EXPECT_EQ(auth_error_text(c.reason, c.retry_after_s), c.text);
  }
}

TEST(Rejections, KindsTextsAndTheVersionWarning) {
  orvix::log::Capture capture;
  EXPECT_EQ(rejection_error(protocol::reject_reason::VersionMismatch{10}),
            RequestError::failed("The launcher is out of date. Update it to play Vantorel."));
  EXPECT_EQ(rejection_error(protocol::reject_reason::ServerFull{}),
            RequestError::failed("The server is full. Please try again in a few minutes."));
  EXPECT_EQ(rejection_error(protocol::reject_reason::Maintenance{}), RequestError::maintenance());
  // Three rejections have been mapped by now and one line is expected, so a full server and
  // maintenance must not warn. The line names both versions, the launcher's own 9 and the 10 that
  // came with the rejection.
  auto warnings = capture.at(spdlog::level::warn, k_vantorel_log_target);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].message, "Vantorel: protocol v9 rejected, server is v10");
  EXPECT_EQ(request_error_text(RequestError::maintenance()), "servidor em manutenção");
  // An unreachable error brings its own text, which is passed on unchanged.
  EXPECT_EQ(request_error_text(RequestError::unreachable("x")), "x");
}

TEST(UnexpectedReplies, ErrorLineAndText) {
  orvix::log::Capture capture;
  // PasswordResetDone is a valid server message, but no answer to a login. The mapping turns it
  // into a NetworkError and logs the message, instead of throwing or treating it as a success.
  auto response = map_login_reply(RequestReply{server::PasswordResetDone{}, {}, false});
  ASSERT_TRUE(std::holds_alternative<response::NetworkError>(response));
  EXPECT_EQ(std::get<response::NetworkError>(response).text, "Error: unexpected response from the server");
  auto errors = capture.at(spdlog::level::err, k_vantorel_log_target);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].message, "Vantorel: unexpected server message: " + protocol::fmt_server_message(server::PasswordResetDone{}));
  // The second argument tells which reset step was asked for, and a reply that belongs to the
  // other step is as unexpected as a foreign one. PasswordResetDone succeeds with true, as the
  // connection test further down shows, but is refused here with false.
  EXPECT_TRUE(std::holds_alternative<response::NetworkError>(map_password_reset_reply(RequestReply{server::PasswordResetDone{}, {}, false}, false)));
  EXPECT_TRUE(std::holds_alternative<response::NetworkError>(map_password_reset_reply(RequestReply{server::LoginCodeSent{}, {}, false}, true)));
}

// The order is part of the contract: the tables in EveryReasonInEveryMapping are read by position.
// Index 5 is Banned, 11 AccountUnderReview and 12 CodeExpired, and those three numbers are also
// written out in the checks. A reason added here needs an entry at the same place in every table.
// Banned has no end time, which makes it a permanent ban.
std::vector<protocol::AuthError> every_reason() {
  return {ae::InvalidEmail{},       ae::UnauthorizedDomain{},    ae::InvalidCredentials{}, ae::RateLimited{},
          ae::AccountLocked{},      ae::Banned{std::nullopt},    ae::SessionExpired{},     ae::ServiceUnavailable{},
          ae::Internal{},           ae::EmailNotRegistered{},    ae::EmailAlreadyRegistered{}, ae::AccountUnderReview{},
          ae::CodeExpired{},        ae::WeakPassword{},          ae::PasswordRequired{},   ae::RegistrationExpired{},
          ae::MachineInUse{},       ae::HardwareUnderReview{}};
}

// The retry time is fixed at 0, so the expected texts must be made with 0 as well. The last field
// of the reply is the hardware flag, off for every refusal.
RequestReply refused(const protocol::AuthError& reason, std::vector<PenaltyRow> penalties = {}) {
  return RequestReply{server::AuthFailed{reason, 0}, std::move(penalties), false};
}

// Expected outcome per reason: an error code (and status), or -1 for the reason's text.
constexpr int k_text = -1;

// Each reason goes through all five mappings and is compared with the tables at its index. For
// example, index 9, EmailNotRegistered, is error 255 with status 2 for a login, but plain error 4
// for a registration, where 255 with status 2 belongs to index 10, EmailAlreadyRegistered.
TEST(AnswerMappings, EveryReasonInEveryMapping) {
  // Reason order as in every_reason().
  const int login_errors[] = {0, 1, 13, 7, 7, 5, k_text, k_text, 9, 255, 2, 255, k_text, 14, 15, 16, k_text, k_text};
  const int login_status[] = {0, 0, 0, 0, 0, 3, 0, 0, 0, 2, 0, 5, 0, 0, 0, 0, 0, 0};
  const int register_errors[] = {0, 1, 3, 7, 7, 5, k_text, k_text, 9, 4, 255, 6, k_text, 14, 15, 16, k_text, k_text};
  const int register_status[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
  const int code_errors[] = {0, 1, 3, 7, 7, 5, k_text, k_text, 9, 4, 2, 255, 255, 14, 15, 16, k_text, k_text};
  // Quick access is judged by status, so its k_text entries sit elsewhere than in the error
  // tables: RateLimited and Internal give a text here, while SessionExpired and CodeExpired give
  // status 2.
  const int quick_status[] = {2, 2, 2, k_text, 2, 3, 2, k_text, k_text, 2, 2, 5, 2, 2, 2, 2, k_text, k_text};
  const int reset_errors[] = {0, 1, 3, 7, 7, 5, k_text, k_text, 9, 4, 2, 6, k_text, 14, 15, 16, k_text, k_text};
  // The same penalty row is attached to every refusal, so the size checks below prove that login
  // and code answers pass it on for a ban and drop it for the other reasons.
  std::vector<PenaltyRow> rows = {{"c", "1970-01-01 00:00", "Permanent", std::nullopt, std::nullopt}};
  auto reasons = every_reason();
  // A changed list stops the test here, before the loop could read past the end of the 18-entry
  // tables.
  ASSERT_EQ(reasons.size(), 18u);
  for (std::size_t i = 0; i < reasons.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& reason = reasons[i];
    std::string text = auth_error_text(reason, 0);
    bool banned = i == 5;

    auto login = map_login_reply(refused(reason, rows));
    // With k_text the answer must be the NetworkError alternative. A wrong alternative makes
    // std::get throw, which fails the test at that index.
    if (login_errors[i] == k_text) {
      EXPECT_EQ(std::get<response::NetworkError>(login).text, text);
    } else {
      const auto& r = std::get<response::LoginResponse>(login);
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.error_code, login_errors[i]);
      EXPECT_EQ(r.status, login_status[i]);
      EXPECT_EQ(r.penalties.size(), banned ? 1u : 0u);
      // "Bp" stands for the ban without an end time from every_reason(); a ban with an end time
      // gives "B", as the next test checks.
      EXPECT_EQ(r.ban_status, banned ? std::optional<std::string>("Bp") : std::nullopt);
    }

    auto registration = map_register_reply(refused(reason, rows));
    if (register_errors[i] == k_text) {
      EXPECT_EQ(std::get<response::NetworkError>(registration).text, text);
    } else {
      const auto& r = std::get<response::RegisterResponse>(registration);
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.error_code, register_errors[i]);
      EXPECT_EQ(r.status, register_status[i]);
    }

    auto code = map_code_reply(refused(reason, rows));
    if (code_errors[i] == k_text) {
      // This mapping returns either a value or an error, and a reason shown as text is the error
      // side. The assertion comes first because error() may only be read when there is no value.
      ASSERT_FALSE(code);
      EXPECT_EQ(std::get<response::NetworkError>(code.error()).text, text);
    } else {
      ASSERT_TRUE(code);
      EXPECT_EQ(code->error_code, code_errors[i]);
      // An account under review is the one refusal that counts as ok here: it carries status code
      // "A" and error 255, yet no access token.
      EXPECT_EQ(code->ok, i == 11);
      EXPECT_EQ(code->status_code, i == 11 ? std::optional<std::string>("A") : banned ? std::optional<std::string>("Bp") : std::nullopt);
      // An expired code also has error 255, so the message is what tells it from the account under
      // review.
      EXPECT_EQ(code->message, i == 12 ? "Code expired. A new code was sent to your e-mail." : "");
      EXPECT_EQ(code->penalties.size(), banned ? 1u : 0u);
      EXPECT_FALSE(code->access_token.has_value());
    }

    auto quick = map_quick_access_reply(refused(reason, rows));
    if (quick_status[i] == k_text) {
      EXPECT_EQ(std::get<response::NetworkError>(quick).text, text);
    } else {
      const auto& r = std::get<response::QuickAccessResult>(quick).record;
      EXPECT_EQ(r.status, quick_status[i]);
      EXPECT_EQ(r.valid, i == 11);
      // The error code only singles out a ban; the other refusals share 255 and differ by status.
      // An account under review is valid with status 5.
      EXPECT_EQ(r.error_code, banned ? 5 : 255);
    }

    // A refusal has the same outcome in both steps, and the step is handed back so that the caller
    // knows which one failed. Unlike the other mappings, a reason shown as text stays a
    // PasswordResetResult, with the text as message and 255 as error code.
    for (bool step : {false, true}) {
      auto reset = std::get<response::PasswordResetResult>(map_password_reset_reply(refused(reason), step));
      EXPECT_EQ(reset.step, step);
      EXPECT_FALSE(reset.ok);
      if (reset_errors[i] == k_text) {
        EXPECT_EQ(reset.message, text);
        EXPECT_EQ(reset.error_code, 255);
      } else {
        EXPECT_EQ(reset.message, std::nullopt);
        EXPECT_EQ(reset.error_code, reset_errors[i]);
      }
    }
  }
}

TEST(AnswerMappings, SuccessesAndFailuresOfTheConnection) {
  std::vector<PenaltyRow> rows = {{"c", "x", "y", std::nullopt, std::nullopt}};
  auto sent = std::get<response::LoginResponse>(map_login_reply(RequestReply{server::LoginCodeSent{}, rows, false}));
  EXPECT_TRUE(sent.ok);
  EXPECT_EQ(sent.status, 1);
  EXPECT_EQ(sent.penalties, rows);
  EXPECT_EQ(std::get<response::LoginResponse>(map_login_reply(RequestReply{server::LoginCodeResent{}, {}, false})).status, 4);
  auto banned = std::get<response::LoginResponse>(map_login_reply(refused(ae::Banned{100})));
  EXPECT_EQ(banned.ban_status, "B");

  // Maintenance and the two connection failures.
  EXPECT_EQ(std::get<response::LoginResponse>(map_login_reply(unexpected(RequestError::maintenance()))).status, 6);
  EXPECT_EQ(std::get<response::RegisterResponse>(map_register_reply(unexpected(RequestError::maintenance()))).status, 3);
  EXPECT_EQ(map_code_reply(unexpected(RequestError::maintenance()))->error_code, 12);
  EXPECT_EQ(std::get<response::QuickAccessResult>(map_quick_access_reply(unexpected(RequestError::maintenance()))).record.status, 6);
  EXPECT_EQ(std::get<response::PasswordResetResult>(map_password_reset_reply(unexpected(RequestError::maintenance()), true)).error_code, 12);
  EXPECT_EQ(std::get<response::Retrying>(map_register_reply(unexpected(RequestError::unreachable("u")))).text, "u");
  EXPECT_EQ(std::get<response::NetworkError>(map_quick_access_reply(unexpected(RequestError::failed("f")))).text, "f");

  // A code step answered after HardwareBlocked keeps access token and nickname, not the refresh token.
  server::AuthOk ok{7, "nick", protocol::PlayerStatus::Admin, SecretString("access"), SecretString("refresh"), 60};
  auto blocked = map_code_reply(RequestReply{ok, rows, true});
  ASSERT_TRUE(blocked);
  EXPECT_EQ(blocked->access_token, SecretString("access"));
  EXPECT_EQ(blocked->nickname, "nick");
  EXPECT_FALSE(blocked->refresh_token.has_value());
  EXPECT_TRUE(blocked->hardware_blocked);
  EXPECT_EQ(blocked->status_code, "Zk");
  EXPECT_EQ(blocked->player_id, 7u);
  // The same answer without the hardware flag keeps the refresh token, so the flag alone is what
  // removes it above.
  auto clear = map_code_reply(RequestReply{ok, {}, false});
  EXPECT_EQ(clear->refresh_token, SecretString("refresh"));

  // 0x80000000 is 2147483648, one more than the largest signed 32-bit number. The sign-in stays
  // valid, but the player id is left empty instead of wrapping to a negative one.
  server::AuthOk big_id{0x80000000u, "n", protocol::PlayerStatus::Normal, SecretString("a"), SecretString("r"), 0};
  auto quick = std::get<response::QuickAccessResult>(map_quick_access_reply(RequestReply{big_id, {}, true})).record;
  EXPECT_TRUE(quick.valid);
  EXPECT_EQ(quick.status, 1);
  EXPECT_EQ(quick.status_code, "N");
  EXPECT_FALSE(quick.player_id.has_value());
  EXPECT_EQ(quick.refresh_token, SecretString("r")) << "quick access ignores the hardware flag";

  // Each reset step has its own success reply: LoginCodeResent for the first (false) and
  // PasswordResetDone for the second (true).
  EXPECT_TRUE(std::get<response::PasswordResetResult>(map_password_reset_reply(RequestReply{server::LoginCodeResent{}, {}, false}, false)).ok);
  EXPECT_TRUE(std::get<response::PasswordResetResult>(map_password_reset_reply(RequestReply{server::PasswordResetDone{}, {}, false}, true)).ok);
}

// These codes are the status_code of a successful answer, as with "Zk" for the admin and "N" for
// the normal player above. "A" is also what the code step reports for an account under review.
TEST(RoleCodes, EveryStatus) {
  using S = protocol::PlayerStatus;
  EXPECT_EQ(role_code(S::Normal), "N");
  EXPECT_EQ(role_code(S::Vip), "V");
  EXPECT_EQ(role_code(S::CommBanned), "C");
  EXPECT_EQ(role_code(S::Analysis), "A");
  EXPECT_EQ(role_code(S::Moderator), "M");
  EXPECT_EQ(role_code(S::Admin), "Zk");
}

}  // namespace
}  // namespace orvix::launcher::net
