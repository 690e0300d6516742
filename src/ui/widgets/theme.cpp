#include "src/ui/widgets/theme.hpp"

#include <system_error>

#include "orvix/engine/ui/plugin.hpp"

namespace orvix::launcher::ui::widgets {

std::filesystem::path default_asset_folder() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "assets";
  return exe.parent_path() / "assets";
}

void ThemePlugin::build(engine::App& app) const {
  app.add_systems(engine::stage::Startup, ORVIX_SYSTEM(load_fonts));
}

void load_fonts(engine::SystemContext& ctx) {
  // Applications without the UI layer's plugin (tests) still get a store to load into.
  if (!ctx.world.has_resource<engine::ui::UiAssets>()) ctx.world.insert_resource(engine::ui::UiAssets{});
  const auto* folder = ctx.resource<AssetFolder>();
  const std::filesystem::path root = folder ? folder->path : default_asset_folder();
  auto& assets = ctx.world.resource_ref<engine::ui::UiAssets>();

  UiTheme theme;
  theme.font_bold = assets.load_font(root / k_font_bold_path);
  theme.font_regular = assets.load_font(root / k_font_regular_path);
  theme.font_semibold = assets.load_font(root / k_font_semibold_path);
  theme.font_display = assets.load_font(root / k_font_display_path);
  theme.logo = assets.load_image(root / k_logo_path, engine::ui::Sampling::Linear);
  // The display face lacks the arrows that buttons show; the text renderer takes characters a
  // face lacks from the fallbacks, and Montserrat SemiBold has them at a matching weight.
  if (auto fallbacks = ctx.resource_mut<engine::ui::FontFallbacks>()) {
    fallbacks->fonts.insert(fallbacks->fonts.begin(), theme.font_semibold);
  } else {
    ctx.commands.insert_resource(engine::ui::FontFallbacks{{theme.font_semibold}});
  }
  ctx.commands.insert_resource(std::move(theme));
}

}  // namespace orvix::launcher::ui::widgets
