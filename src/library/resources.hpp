// The nine resources of the sign-in area: the form's working values, the background picture's
// loader, the signed-in session, parked game sessions, the three scrollbar drags, the terms
// fetch and the resend gate. Owns their shapes and the session's clear operation; the systems
// that fill them belong to the sign-in flow and the screen.
#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "orvix/engine/ui/assets.hpp"
#include "orvix/secret_string.hpp"
#include "src/locale/locale.hpp"
#include "src/packages/game_id.hpp"
#include "src/net/background_image.hpp"
#include "src/net/legal.hpp"

namespace orvix::launcher::library {

/// The sign-in form's working values. The secrets are zeroing strings, wiped when released.
struct LoginFormData {
  /// Typed in the e-mail input.
  std::string email;
  orvix::SecretString password;
  /// The confirmation input of the create- and reset-password forms.
  orvix::SecretString password_confirm;
  /// Translated message of the validation tooltip; absent = tooltip hidden.
  std::optional<std::string> validation_message;
  /// The key `validation_message` was made from and the language it was made in, where known:
  /// while the message is still that key's text, the tooltip shows the key in the language of
  /// the moment, so that it follows a language chosen after it was shown.
  struct ValidationSource {
    std::string key;
    locale::Language language = locale::Language::English;
    friend bool operator==(const ValidationSource&, const ValidationSource&) = default;
  };
  std::optional<ValidationSource> validation_source;
  /// Received when the registration code was accepted; sent back with the new password.
  std::optional<orvix::SecretString> registration_ticket;
  /// A form request is in flight.
  bool loading = false;
  /// The keep-session box is ticked.
  bool keep_login = false;
  /// The e-mail form registers a new account instead of signing in.
  bool register_mode = false;
  /// The tooltip stands at the password input instead of the e-mail input.
  bool message_on_password = false;
  /// The last request was a resend of the code.
  bool resend_pending = false;
};

/// The background picture: the worker's queue, the picture shown and the games whose picture
/// the server has already checked in this run.
struct BackgroundImageLoader {
  /// The running worker's channel (its receiving end); null once the worker is gone and the
  /// queue drained.
  std::shared_ptr<net::BackgroundImageChannel> receiver;
  /// The newest picture, being decoded on a thread of its own; null when none is. The queue is
  /// left alone until the decoding ends, so the worker's messages are still acted on in order.
  std::shared_ptr<std::future<Expected<engine::ui::RgbaPixels, std::string>>> decoding;
  /// The picture shown; keeps it alive.
  engine::ui::ImageHandle image;
  std::unordered_set<packages::GameId> checked_games;
  /// While set, the server's confirmation adds the game to `checked_games`.
  bool mark_checked = false;
};

/// The signed-in account, or the saved one offered by quick access.
struct SessionData {
  /// Present = quick access possible.
  std::optional<orvix::SecretString> refresh_token;
  std::optional<std::string> nickname;
  /// The account's status code as the server sent it ("Zk" is the privileged role).
  std::optional<std::string> penalty_status;
  std::optional<std::int32_t> player_id;
  std::optional<std::int32_t> public_id;
  /// A quick-access request (or the session check before a launch) is in flight.
  bool logging_in = false;
  /// The session is stored on disk.
  bool persistent = false;
  /// Signed in but not allowed to play.
  bool blocked = false;
};

/// Resets `session` to its default; the refresh token is wiped before it is released.
void clear_session_data(SessionData& session);

/// A session parked for one game.
struct StoredGameSession {
  std::optional<orvix::SecretString> refresh_token;
};

/// Sessions parked per game (none is parked while the launcher serves one game). The tokens
/// are zeroing strings, so emptying or dropping the map wipes them.
struct GameSessions {
  std::unordered_map<packages::GameId, StoredGameSession> sessions;
  /// Whether any parked session holds a refresh token.
  [[nodiscard]] bool any_refresh_token() const {
    for (const auto& [game, session] : sessions)
      if (session.refresh_token) return true;
    return false;
  }
};

/// A thumb drag of the terms dialog's scrollbar.
struct TermsScrollbarDragState {
  /// Cursor height in logical pixels when the drag began.
  float start_y = 0.0F;
  /// Scroll offset when the drag began.
  float start_offset = 0.0F;
  bool dragging = false;
  friend bool operator==(const TermsScrollbarDragState&, const TermsScrollbarDragState&) = default;
};

/// A thumb drag of the penalty dialog's scrollbar.
struct PenaltyScrollbarDragState {
  float start_y = 0.0F;
  float start_offset = 0.0F;
  bool dragging = false;
  friend bool operator==(const PenaltyScrollbarDragState&, const PenaltyScrollbarDragState&) = default;
};

/// A thumb drag of the sidebar's scrollbar.
struct SidebarScrollbarDragState {
  /// Cursor height in window pixels when the drag began.
  float start_cursor_y = 0.0F;
  /// Scroll offset (logical pixels) when the drag began.
  float start_offset = 0.0F;
  bool dragging = false;
  friend bool operator==(const SidebarScrollbarDragState&, const SidebarScrollbarDragState&) = default;
};

/// Both legal documents, terms first, in the language they were fetched in.
struct LegalDocuments {
  net::LegalDocument terms;
  net::LegalDocument privacy;
  locale::Language language = locale::Language::English;
};

/// The terms dialog's fetch of the legal texts.
struct TermsLoader {
  /// The pending fetch's channel; null when none is pending.
  std::shared_ptr<net::LegalChannel> receiver;
  /// The documents of the last completed fetch.
  std::optional<LegalDocuments> documents;
  /// The interface language the pending fetch was started in.
  std::optional<locale::Language> language;
};

/// The gate of the resend-code link.
struct ResendCooldown {
  /// Seconds of application elapsed time from which the link works again.
  float ready_at = 0.0F;
  /// Restart the cooldown (and the code countdowns) at the next frame.
  bool restart = false;
};

}  // namespace orvix::launcher::library
