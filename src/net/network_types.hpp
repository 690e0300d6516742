// What systems send to the server connection and what comes back: commands, their outcomes
// and the records those carry. Owns the vocabulary; does not run anything (the connection task
// does) and includes no networking library.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "orvix/secret_string.hpp"

namespace orvix::launcher::net {

/// One penalty ready for display; dates are "YYYY-MM-DD HH:MM" at UTC−3.
struct PenaltyRow {
  std::string category;
  std::string created;
  /// The end date, or the translated "penalty-permanent" when the penalty has no end.
  std::string until;
  std::optional<std::string> reason;
  std::optional<std::string> evidence;
  friend bool operator==(const PenaltyRow&, const PenaltyRow&) = default;
};

/// `LoginErrorCode` values; 255 means no error code.
namespace login_error {
inline constexpr std::uint8_t k_invalid_email = 0;
inline constexpr std::uint8_t k_unauthorized_domain = 1;
inline constexpr std::uint8_t k_email_registered = 2;
inline constexpr std::uint8_t k_invalid_code = 3;
inline constexpr std::uint8_t k_email_not_found = 4;
inline constexpr std::uint8_t k_banned = 5;
inline constexpr std::uint8_t k_under_review = 6;
inline constexpr std::uint8_t k_rate_limited = 7;
inline constexpr std::uint8_t k_internal = 9;
inline constexpr std::uint8_t k_maintenance = 12;
inline constexpr std::uint8_t k_invalid_password = 13;
inline constexpr std::uint8_t k_weak_password = 14;
inline constexpr std::uint8_t k_password_required = 15;
inline constexpr std::uint8_t k_registration_expired = 16;
inline constexpr std::uint8_t k_none = 255;
}  // namespace login_error

/// The account data of a finished code step.
struct SignInRecord {
  /// Empty except when the code had expired.
  std::string message;
  std::vector<PenaltyRow> penalties;
  std::optional<SecretString> access_token;
  std::optional<SecretString> refresh_token;
  std::optional<std::string> nickname;
  /// Role code ("N", "V", "C", "A", "M", "Zk") or refusal code ("A", "B", "Bp").
  std::optional<std::string> status_code;
  std::optional<std::uint32_t> player_id;
  std::optional<std::uint32_t> public_id;
  bool ok = false;
  bool hardware_blocked = false;
  std::uint8_t error_code = login_error::k_none;
};

/// The outcome of a quick access; `status`: 1 accepted, 2 not accepted, 3 banned, 5 under
/// review, 6 maintenance.
struct QuickAccessRecord {
  std::vector<PenaltyRow> penalties;
  std::optional<SecretString> access_token;
  std::optional<SecretString> refresh_token;
  std::optional<std::string> nickname;
  std::optional<std::string> status_code;
  std::optional<std::uint32_t> player_id;
  std::optional<std::uint32_t> public_id;
  bool valid = false;
  std::uint8_t status = 0;
  std::uint8_t error_code = login_error::k_none;
  /// Server text shown with a refusal; the server connection leaves it empty.
  std::optional<std::string> message;
};

/// The sending end of a one-shot completion signal; signalling never blocks or fails. Every
/// copy counts as a sender: once the last one is gone unsignalled (a command dropped with a
/// closed queue, a request abandoned with the runtime), the receiver sees the signal as finished
/// too, so nobody waits for an answer that can no longer come.
class DoneSender {
 public:
  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    /// Live copies of the sending end.
    std::size_t senders = 0;
  };
  explicit DoneSender(std::shared_ptr<State> state) : state_(std::move(state)) { adopt(); }
  DoneSender(const DoneSender& other) : state_(other.state_) { adopt(); }
  DoneSender(DoneSender&& other) noexcept : state_(std::move(other.state_)) {}
  DoneSender& operator=(DoneSender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~DoneSender() { release(); }

  void signal() const {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->done = true;
    state_->cv.notify_all();
  }

 private:
  void adopt() const {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  void release() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    if (--state_->senders == 0) state_->cv.notify_all();
  }
  std::shared_ptr<State> state_;
};

/// The receiving end, kept by the system that asked for the logout.
class DoneReceiver {
 public:
  explicit DoneReceiver(std::shared_ptr<DoneSender::State> state) : state_(std::move(state)) {}
  /// True once signalled, or once every sending end is gone; waits at most `limit`.
  bool wait_for(std::chrono::milliseconds limit) const {
    std::unique_lock lock(state_->mutex);
    return state_->cv.wait_for(lock, limit, [&] { return over(); });
  }
  /// The same without waiting.
  [[nodiscard]] bool finished() const {
    std::lock_guard lock(state_->mutex);
    return over();
  }
  /// True only when the signal itself was given (not merely every sender dropped).
  [[nodiscard]] bool signalled() const {
    std::lock_guard lock(state_->mutex);
    return state_->done;
  }

 private:
  bool over() const { return state_->done || state_->senders == 0; }
  std::shared_ptr<DoneSender::State> state_;
};

/// A connected pair of completion ends.
inline std::pair<DoneSender, DoneReceiver> make_done_signal() {
  auto state = std::make_shared<DoneSender::State>();
  return {DoneSender(state), DoneReceiver(state)};
}

namespace command {
struct Disconnect {};
struct Login {
  std::string email;
  SecretString password;
  std::string host;
  std::uint16_t port = 0;
};
struct Register {
  std::string email;
  std::string host;
  std::uint16_t port = 0;
};
struct VerifyLoginCode {
  std::string email;
  SecretString code;
  bool keep_session = false;
};
struct ResendLoginCode {
  std::string email;
};
struct VerifyRegistrationCode {
  std::string email;
  SecretString code;
};
struct CreatePassword {
  SecretString ticket;
  SecretString password;
  bool keep_session = false;
};
struct RequestPasswordReset {
  std::string email;
  std::string host;
  std::uint16_t port = 0;
};
struct ResetPassword {
  std::string email;
  SecretString code;
  SecretString new_password;
};
struct QuickAccess {
  SecretString refresh_token;
  std::string host;
  std::uint16_t port = 0;
};
struct Logout {
  DoneSender done;
  SecretString refresh_token;
  std::string host;
  std::uint16_t port = 0;
};
}  // namespace command

/// One request of a system to the server connection, in tag order. None of its texts is
/// ever logged.
using NetworkCommand =
    std::variant<command::Disconnect, command::Login, command::Register, command::VerifyLoginCode,
                 command::ResendLoginCode, command::VerifyRegistrationCode, command::CreatePassword,
                 command::RequestPasswordReset, command::ResetPassword, command::QuickAccess, command::Logout>;

/// The server of the current sign-in flow, set by `Login`, `Register` and `RequestPasswordReset`.
struct FlowServer {
  std::string host;
  std::uint16_t port = 0;
};
using FlowContext = std::optional<FlowServer>;

namespace response {
/// Tag 0: never produced by the server connection.
struct None {};
/// Tag 1: never produced by the server connection.
struct Disconnected {
  std::string reason;
};
/// A final failure, translated.
struct NetworkError {
  std::string text;
};
/// The server could not be reached; the command is retried.
struct Retrying {
  std::string text;
};
/// `status`: 0 none, 1 code sent, 2 not registered, 3 banned, 4 code resent, 5 review, 6 maintenance.
struct LoginResponse {
  std::vector<PenaltyRow> penalties;
  /// "B" or "Bp" for a banned account.
  std::optional<std::string> ban_status;
  bool ok = false;
  std::uint8_t status = 0;
  std::uint8_t error_code = login_error::k_none;
  /// Server text for a maintenance refusal; the server connection leaves it empty.
  std::optional<std::string> maintenance_message;
};
/// `status`: 0 none, 1 code sent, 2 already registered, 3 maintenance.
struct RegisterResponse {
  bool ok = false;
  std::uint8_t status = 0;
  std::uint8_t error_code = login_error::k_none;
  std::optional<std::string> maintenance_message;
};
struct LoginCodeResult {
  SignInRecord record;
};
struct RegistrationResult {
  SignInRecord record;
};
struct QuickAccessResult {
  QuickAccessRecord record;
};
struct RegistrationCodeVerified {
  SecretString ticket;
};
struct PasswordResetResult {
  std::optional<std::string> message;
  /// False for the code request, true for the new password.
  bool step = false;
  bool ok = false;
  std::uint8_t error_code = login_error::k_none;
};
}  // namespace response

/// The outcome of one command, read by the sign-in flow as an event; in tag order.
using AuthNetworkResponse =
    std::variant<response::None, response::Disconnected, response::NetworkError, response::Retrying,
                 response::LoginResponse, response::RegisterResponse, response::LoginCodeResult,
                 response::RegistrationResult, response::QuickAccessResult, response::RegistrationCodeVerified,
                 response::PasswordResetResult>;

}  // namespace orvix::launcher::net
