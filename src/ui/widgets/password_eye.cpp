/*
 * Links an eye button to the reveal flag of the field it names. Start-up draws the two images into
 * a shared resource; a press flips the flag, and the icon update reads the flag back to choose the
 * image. The flag lives on the field, not the button, so the button holds no state of its own.
 */
#include "src/ui/widgets/password_eye.hpp"

#include "orvix/engine/ui/components.hpp"
#include "src/ui/widgets/theme.hpp"
#include "src/ui/widgets/eye_icon.hpp"

namespace orvix::launcher::ui::widgets {

using engine::ui::ImageNode;
using engine::ui::Interaction;

engine::ui::ImageHandle draw_eye_icon(engine::ui::UiAssets& assets, bool crossed) {
  // Linear sampling: the 96 px image is drawn at 22 px, and the soft stroke edge must survive.
  auto image = assets.image_from_rgba(k_eye_icon_size, k_eye_icon_size, draw_eye_pixels(crossed),
                                      engine::ui::Sampling::Linear);
  return image ? *image : nullptr;
}

void setup_password_eye_icons(engine::SystemContext& ctx) {
  // Inserted directly, not through the deferred commands, because the next line already needs the
  // reference. An existing store is kept, along with its images.
  if (!ctx.world.has_resource<engine::ui::UiAssets>()) ctx.world.insert_resource(engine::ui::UiAssets{});
  auto& assets = ctx.world.resource_ref<engine::ui::UiAssets>();
  PasswordEyeIcons icons;
  icons.eye = draw_eye_icon(assets, false);
  icons.eye_off = draw_eye_icon(assets, true);
  ctx.commands.insert_resource(std::move(icons));
}

void handle_password_eye_click(engine::SystemContext& ctx) {
  for (auto [e, button, state] : ctx.query<const PasswordEyeButton, const Interaction>().changed<Interaction>()) {
    // The changed filter gives one flip per press: holding the button down leaves the state at
    // Pressed and does not toggle again.
    if (state != Interaction::Pressed) continue;
    if (auto reveal = ctx.world.get_mut<PasswordReveal>(button.field)) reveal->revealed = !reveal.get().revealed;
  }
}

void update_password_eye_icon(engine::SystemContext& ctx) {
  const auto* icons = ctx.resource<PasswordEyeIcons>();
  const auto* theme = ctx.resource<UiTheme>();
  if (!icons || !theme) return;
  for (auto [e, button, state] : ctx.query<const PasswordEyeButton, const Interaction>()) {
    const auto* reveal = ctx.world.get<PasswordReveal>(button.field);
    // A field without PasswordReveal counts as masked and gets the open eye.
    const auto& image = reveal && reveal->revealed ? icons->eye_off : icons->eye;
    const bool lit = state == Interaction::Hovered || state == Interaction::Pressed;
    const Color tint = lit ? theme->text : theme->text_muted;
    for (engine::Entity child : ctx.world.children(e)) {
      if (!ctx.world.has<PasswordEyeIcon>(child)) continue;
      if (auto node = ctx.world.get_mut<ImageNode>(child)) {
        node.set_if_changed(&ImageNode::image, image);
        node.set_if_changed(&ImageNode::tint, tint);
      }
      if (auto style = ctx.world.get_mut<engine::ui::Node>(child)) {
        // Not reached while the icons resource is absent, so an icon spawned hidden stays hidden
        // until it has an image. Inherited lets it still follow a hidden parent.
        style.set_if_changed(&engine::ui::Node::visibility, engine::ui::Visibility::Inherited);
      }
    }
  }
}

}  // namespace orvix::launcher::ui::widgets
