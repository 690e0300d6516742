// How the sign-in area turns the server's answers into forms, notices, toasts, dialogs and state
// changes: the system that reads every `AuthNetworkResponse`, the error-key table and the steps
// the answers share. Owns the answers that produce no session; those that end a sign-in are in
// sign_in_completion.hpp. Sends nothing but `Disconnect`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orvix/engine/ecs.hpp"
#include "src/library/resources.hpp"
#include "src/locale/locale_plugin.hpp"
#include "src/net/network_client.hpp"
#include "src/shell/app_state.hpp"
#include "src/ui/widgets/notification.hpp"
#include "src/ui/widgets/theme.hpp"

namespace orvix::launcher::ui::signin {

/// The message key of an answer's `error` byte: one entry per `LoginErrorCode` (0 to 16), and
/// "dialog-unknown-error" for "none" (255) and for every value the connection never produces.
[[nodiscard]] std::string_view auth_error_key(std::uint8_t error);

/// What one frame's answers work on: the resources as the system found them, and what the
/// answers decided so far (a later answer of the same frame overrides an earlier state change).
struct AnswerContext {
  engine::Commands& commands;
  const net::NetworkClient& client;
  library::LoginFormData& form;
  library::SessionData& session;
  library::ResendCooldown& cooldown;
  widgets::NotificationQueue& toasts;
  const ui::widgets::UiTheme& theme;
  /// The state when the system started; a change requested here shows only next frame.
  shell::LoginState current = shell::LoginState::EmailInput;
  /// Whether `PendingLaunch` existed when the system started, even after a queued removal.
  bool launch_pending = false;
  /// The last state change requested.
  std::optional<shell::LoginState> next;
  /// `SessionReady` events to raise, in order.
  int sessions_ready = 0;
  /// The language of `CurrentLanguage`, which every text made here is in.
  locale::Language language = locale::Language::English;

  /// The key's message in `language`.
  [[nodiscard]] std::string tr(std::string_view key, const base::Args& args = {}) const {
    return locale::translate_in(language, key, args);
  }

  /// Requests a state (the last request of the frame wins).
  void go_to(shell::LoginState state) { next = state; }
  /// Queues the removal of `PendingLaunch`, a launch waiting for the session.
  void remove_pending_launch();
  /// Puts `Disconnect` on the queue; a closed queue is ignored.
  void disconnect() const;
  /// `notify_user` with the translated title.
  void notice(std::string_view title_key, std::string message, bool error) const;
  /// Opens the penalty dialog with the rows and the status code.
  void penalty_dialog(const std::vector<net::PenaltyRow>& penalties,
                      const std::optional<std::string>& status);
  /// Opens the review dialog with "review-message".
  void review_dialog();
  /// Opens the maintenance dialog with the server's text, or the default text when it is absent
  /// or empty.
  void maintenance_dialog(const std::optional<std::string>& message);
};

/// The translated error-table entry of an answer's `error` byte.
[[nodiscard]] std::string error_text(std::uint8_t error,
                                     locale::Language language = locale::active_language());

/// Overwrites the passwords and the ticket with zeros, drops the ticket, and puts the tooltip
/// back at the e-mail field.
void wipe_form_secrets(library::LoginFormData& form);

/// In the code step only: forgets the e-mail and the keep-session tick, hides the tooltip and
/// returns to the e-mail form.
void leave_code_step(AnswerContext& answers);

/// Applies one answer.
void handle_auth_response(AnswerContext& answers, const net::AuthNetworkResponse& response);

/// Update, in `Launcher`: applies every new `AuthNetworkResponse`, in the order sent.
void poll_network_responses(engine::SystemContext& ctx);

}  // namespace orvix::launcher::ui::signin
