/*
 * Copies a button's text to the clipboard through the primary window and shows the success as a
 * timed icon colour. The click system adds `CopyIdFeedback` after a successful copy; the icon
 * system ticks its timer, removes it at the end and picks the colour in each run.
 */
#include "src/ui/screen/copy_id.hpp"

#include "orvix/engine/log.hpp"
#include "orvix/engine/platform/window.hpp"
#include "orvix/engine/ui/components.hpp"
#include "src/ui/widgets/theme.hpp"

namespace orvix::launcher::ui::screen {

namespace eui = engine::ui;
using engine::Entity;

namespace {

const std::shared_ptr<spdlog::logger>& logger() {
  // Looked up once, on first use, and kept for the rest of the process.
  static const auto l = orvix::log::get("orvix_launcher::ui::login::copy_id");
  return l;
}

// A missing window becomes an error text like a refused copy, so the caller has one failure path
// to log.
Expected<Ok, std::string> copy_to_clipboard(engine::World& world, const std::string& text) {
  const auto* window = world.resource<engine::platform::PrimaryWindow>();
  if (!window || !window->exists()) return orvix::unexpected(std::string("no window to reach the clipboard through"));
  return (*window)->set_clipboard_text(text);
}

}  // namespace

void handle_copy_id_click(engine::SystemContext& ctx) {
  for (auto [e, state, button] :
       ctx.query<const eui::Interaction, const CopyIdButton>().changed<eui::Interaction>()) {
    if (state != eui::Interaction::Pressed) continue;
    if (auto copied = copy_to_clipboard(ctx.world, button.text); !copied) {
      logger()->warn("Failed to copy the public id: {}", copied.error());
      continue;
    }
    // A second press replaces the component and with it the timer: pressed again after 1.0 s, the
    // icon stays green until 2.2 s after the first press.
    ctx.commands.entity(e).insert(CopyIdFeedback{});
  }
}

void update_copy_id_icon(engine::SystemContext& ctx) {
  const auto* theme = ctx.resource<ui::widgets::UiTheme>();
  const auto* time = ctx.resource<engine::Time>();
  if (!theme) return;
  // Without a clock the timer stands still instead of running out.
  const engine::Nanos delta = time ? time->delta : engine::Nanos(0);
  engine::World& world = ctx.world;
  for (auto [e, state, feedback] :
       ctx.query<const eui::Interaction, engine::Opt<CopyIdFeedback>>().with<CopyIdButton>()) {
    bool confirming = false;
    if (feedback) {
      // Ticking past change detection keeps the countdown from marking the component as changed in
      // each frame.
      if (feedback.bypass_change_detection().timer.tick(delta).finished()) {
        // `confirming` stays false here, so the icon already loses its green in this run, before
        // the queued removal is applied.
        ctx.commands.entity(e).remove<CopyIdFeedback>();
      } else {
        confirming = true;
      }
    }
    // Confirmation wins over hover; a button that is hovered or held gets the brighter text
    // colour.
    const ui::widgets::Color color = confirming                        ? theme->success
                                     : state == eui::Interaction::None ? theme->text_muted
                                                                       : theme->text;
    for (Entity child : world.children(e)) {
      if (!world.has<CopyIdIconPiece>(child)) continue;
      if (auto border = world.get_mut<eui::BorderColor>(child)) border.set_if_changed(eui::BorderColor{color});
    }
  }
}

}  // namespace orvix::launcher::ui::screen
