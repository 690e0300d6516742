// Notifications ("toasts"): the queue any system appends to, and the boxes shown centred in the
// window for each entry's duration, a new batch replacing what is shown. Owns the queue's types,
// the toast tree and its two systems; does not translate messages (producers do, before queueing,
// and may bind the text to its key so that it follows a language change while shown).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "orvix/engine/ecs.hpp"
#include "src/locale/locale_plugin.hpp"
#include "src/ui/widgets/theme.hpp"

namespace orvix::launcher::ui::widgets {

/// The kind of a notification; also a component of the shown toast.
enum class NotificationType : std::uint8_t { Success = 0, Error = 1, Info = 2 };

/// One notification to show.
struct NotificationEntry {
  /// Shown as it stands: producers translate it first.
  std::string message;
  /// How long the toast stays, in seconds.
  float duration_secs = 0.0f;
  NotificationType kind = NotificationType::Info;
  /// The message's key and arguments, when the toast follows the language while it is shown;
  /// an empty key shows `message` as it stands.
  locale::Tr binding;
};

/// Resource: the pending notifications, in order. Producers append; the widget kit empties it
/// every frame.
struct NotificationQueue {
  std::vector<NotificationEntry> entries;
};

/// Marker on the root node of a shown toast.
struct Notification {};

/// Component on a toast's root: a one-shot timer of its entry's duration.
struct NotificationTimer {
  engine::Timer timer;
};

/// The global z-index of toast roots: above every node of the screen, the blocking dialogs
/// (local z-index 100 to 200 among the roots) included, so feedback is never hidden behind a
/// dialog. A global z-index does not make the toast count as a dialog for focus order.
inline constexpr int k_toast_global_z = 1000;

/// The border and background colours of a kind of toast.
[[nodiscard]] Color toast_border(const UiTheme& theme, NotificationType kind);
[[nodiscard]] Color toast_background(NotificationType kind);

/// Update: when entries are queued, removes every shown toast and shows each entry (all of one
/// batch together, overlapping), emptying the queue.
void process_notification_queue(engine::SystemContext& ctx);
/// Update: advances each toast's timer and removes the toast in the frame it finishes.
void update_notification_timers(engine::SystemContext& ctx);

}  // namespace orvix::launcher::ui::widgets
