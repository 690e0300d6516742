/*
 * Turns queued entries into toasts and takes them down again. process_notification_queue clears
 * the toasts on screen and spawns one tree per entry, each root carrying its own timer.
 * update_notification_timers then advances those timers and despawns a root, with its box and
 * label, when its time is up. The two systems share no state beyond the spawned entities.
 */
#include "src/ui/widgets/notification.hpp"

#include "orvix/engine/ui/components.hpp"

namespace orvix::launcher::ui::widgets {

namespace ui = engine::ui;

Color toast_border(const UiTheme& theme, NotificationType kind) {
  switch (kind) {
    case NotificationType::Success: return theme.success;
    case NotificationType::Error: return theme.error;
    case NotificationType::Info: return theme.accent;
  }
  // Reached only by a value outside the three enumerators, which is then coloured like Info.
  return theme.accent;
}

Color toast_background(NotificationType kind) {
  switch (kind) {
    case NotificationType::Success: return Color::rgba(0.15f, 0.35f, 0.20f, 0.95f);
    case NotificationType::Error: return Color::rgba(0.35f, 0.15f, 0.15f, 0.95f);
    case NotificationType::Info: return Color::rgba(0.15f, 0.25f, 0.35f, 0.95f);
  }
  return Color::rgba(0.15f, 0.25f, 0.35f, 0.95f);
}

namespace {

void spawn_toast(engine::Commands& commands, const UiTheme& theme, const NotificationEntry& entry) {
  // The root spans the whole window and is positioned absolutely, so its centring puts the box in
  // the middle and several roots overlap instead of pushing each other aside.
  ui::Node root;
  root.position = ui::PositionType::Absolute;
  root.inset.left = ui::Val::px(0.0f);
  root.inset.top = ui::Val::px(0.0f);
  root.width = ui::Val::percent(100.0f);
  root.height = ui::Val::percent(100.0f);
  root.flex_direction = ui::FlexDirection::Row;
  root.justify_content = ui::JustifyContent::Center;
  root.align_items = ui::AlignItems::Center;

  ui::Node box;
  box.min_width = ui::Val::px(300.0f);
  box.max_width = ui::Val::px(500.0f);
  box.padding = ui::Edges{32.0f, 32.0f, 20.0f, 20.0f};
  box.border = ui::Edges::all(2.0f);
  box.justify_content = ui::JustifyContent::Center;
  box.align_items = ui::AlignItems::Center;

  ui::Text text = ui::Text::plain(entry.message, theme.font_regular, theme.font_md, theme.text);
  text.justify = ui::TextJustify::Center;
  text.linebreak = ui::LineBreak::WordOrCharacter;

  commands
      .spawn(root, Notification{}, entry.kind,
             NotificationTimer{engine::Timer::from_seconds(entry.duration_secs, engine::TimerMode::Once)},
             ui::GlobalZIndex{k_toast_global_z})
      .with_children([&](engine::ChildBuilder& r) {
        r.spawn(box, ui::BorderColor{toast_border(theme, entry.kind)},
                ui::BackgroundColor{toast_background(entry.kind)}, ui::BorderRadius::all(12.0f))
            .with_children([&](engine::ChildBuilder& b) {
              // The text is moved out of a local captured by reference, so both child builders
              // must run before spawn_toast returns, and this one only once.
              auto label = b.spawn(ui::Node{}, std::move(text));
              if (!entry.binding.key.empty()) label.insert(entry.binding);
            });
      });
}

}  // namespace

void process_notification_queue(engine::SystemContext& ctx) {
  const auto* queue = ctx.resource<NotificationQueue>();
  const auto* theme = ctx.resource<UiTheme>();
  // Returning before anything is touched keeps entries queued until a theme exists, and lets shown
  // toasts run out their own time while the queue is empty.
  if (!queue || queue->entries.empty() || !theme) return;
  // Collected before the new batch is spawned, so only toasts of earlier batches are removed.
  for (engine::Entity toast : ctx.query<const Notification>().entities()) ctx.commands.despawn_recursive(toast);
  // Moving takes over the message strings without copying them; the queue is opened for writing
  // only once there is something to show.
  std::vector<NotificationEntry> batch = std::move(ctx.resource_mut<NotificationQueue>()->entries);
  ctx.resource_mut<NotificationQueue>()->entries.clear();
  for (const auto& entry : batch) spawn_toast(ctx.commands, *theme, entry);
}

void update_notification_timers(engine::SystemContext& ctx) {
  const auto* time = ctx.resource<engine::Time>();
  if (!time) return;
  for (auto [e, timer] : ctx.query<NotificationTimer>().with<Notification>()) {
    // just_finished() holds only for the tick that completes the one-shot timer, so the despawn is
    // queued once.
    if (timer->timer.tick(time->delta).just_finished()) ctx.commands.despawn_recursive(e);
  }
}

}  // namespace orvix::launcher::ui::widgets
