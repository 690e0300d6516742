/*
 * Registers the kit's resources and systems and states which systems must follow which within a
 * frame. In Update, keyboard editing comes before scrolling and scrolling before display, while a
 * focus change comes before the pending caret placement. The undo history forms a second chain
 * that joins the first by running after the keyboard and caret systems. Systems without an `after`
 * have no order stated here.
 */
#include "src/ui/widgets/widgets_plugin.hpp"

#include "src/ui/widgets/button.hpp"
#include "src/ui/widgets/checkbox.hpp"
#include "src/ui/widgets/components.hpp"
#include "src/ui/widgets/countdown.hpp"
#include "src/ui/widgets/input_systems.hpp"
#include "src/ui/widgets/notification.hpp"
#include "src/ui/widgets/password_eye.hpp"

namespace orvix::launcher::ui::widgets {

void WidgetsPlugin::build(engine::App& app) const {
  auto& world = app.world();
  // A value the app inserted before this plugin is built stays in place, so an app can supply its
  // own starting state.
  world.insert_resource_if_absent(CursorBlinkState{});
  world.insert_resource_if_absent(NotificationQueue{});
  world.insert_resource_if_absent(AnyScrollbarDragging{});

  using namespace engine::stage;
  // Runs a stage ahead of the Update systems, so a flag left from the previous frame is reset
  // before they read it.
  app.add_systems(PreUpdate, ORVIX_SYSTEM(reset_scrollbar_dragging));
  app.add_systems(Startup, ORVIX_SYSTEM(setup_password_eye_icons));
  app.add_systems(Update, {
                              ORVIX_SYSTEM(handle_password_eye_click).only_on_change(),
                              ORVIX_SYSTEM(update_password_eye_icon).only_on_change().after(handle_password_eye_click),
                          });
  // Tracking comes last so that it sees the text and caret as undo, typing and caret placement
  // leave them. Two of the systems it names are registered only in the next call, so a rename or
  // removal there must be carried over here.
  app.add_systems(Update, {
                              ORVIX_SYSTEM(attach_input_history).only_on_change(),
                              ORVIX_SYSTEM(handle_input_undo).only_on_change().after(attach_input_history),
                              ORVIX_SYSTEM(track_input_history).only_on_change()
                                  .after(handle_input_undo)
                                  .after(handle_keyboard_input)
                                  .after(apply_cursor_at_end),
                          });
  // The display takes its first visible character from the scroll offset and its masking from the
  // eye's state, so it follows both systems; running earlier, it could draw the previous frame's
  // window or masking.
  app.add_systems(Update, {
                              ORVIX_SYSTEM(handle_input_focus),
                              ORVIX_SYSTEM(handle_input_escape).only_on_change(),
                              ORVIX_SYSTEM(handle_keyboard_input).only_on_change(),
                              ORVIX_SYSTEM(apply_cursor_at_end).only_on_change().after(handle_input_focus),
                              ORVIX_SYSTEM(update_input_scroll).only_on_change().after(handle_keyboard_input),
                              ORVIX_SYSTEM(update_input_display).only_on_change().after(update_input_scroll).after(handle_password_eye_click),
                              ORVIX_SYSTEM(update_cursor_blink),
                              ORVIX_SYSTEM(reset_cursor_blink_on_input),
                              ORVIX_SYSTEM(handle_button_hover).only_on_change(),
                              ORVIX_SYSTEM(handle_text_link_hover).only_on_change(),
                              ORVIX_SYSTEM(handle_checkbox_click).only_on_change(),
                              ORVIX_SYSTEM(process_notification_queue).only_on_change(),
                              ORVIX_SYSTEM(update_notification_timers),
                              ORVIX_SYSTEM(update_countdown_timers),
                          });
  app.add_systems(PostUpdate, {ORVIX_SYSTEM(handle_button_cursor), ORVIX_SYSTEM(handle_input_cursor)});
}

}  // namespace orvix::launcher::ui::widgets
