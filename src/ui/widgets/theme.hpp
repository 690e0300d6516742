// The launcher's look: four font faces, the logo, 18 colours and 13 standard sizes in one
// resource created at start-up. Does not build any node; builders and widgets read it.
#pragma once

#include <filesystem>
#include <string_view>

#include "orvix/engine/ecs.hpp"
#include "orvix/engine/ui/assets.hpp"
#include "orvix/engine/ui/style.hpp"

namespace orvix::launcher::ui::widgets {

using engine::ui::Color;

/// Asset paths, relative to the asset folder.
inline constexpr std::string_view k_font_bold_path = "fonts/Montserrat/static/Montserrat-Bold.ttf";
inline constexpr std::string_view k_font_regular_path = "fonts/Montserrat/static/Montserrat-Regular.ttf";
inline constexpr std::string_view k_font_semibold_path = "fonts/Montserrat/static/Montserrat-SemiBold.ttf";
inline constexpr std::string_view k_font_display_path = "fonts/Poppins/Poppins-SemiBold.ttf";
inline constexpr std::string_view k_logo_path = "images/logo.png";

/// A colour from 8-bit sRGB components.
constexpr Color rgb8(int r, int g, int b, int a = 255) {
  return Color::rgba(static_cast<float>(r) / 255.0F, static_cast<float>(g) / 255.0F, static_cast<float>(b) / 255.0F,
                     static_cast<float>(a) / 255.0F);
}

/// The theme: created once by `load_fonts`, read-only afterwards.
struct UiTheme {
  engine::ui::FontHandle font_bold;
  engine::ui::FontHandle font_regular;
  engine::ui::FontHandle font_semibold;
  /// Poppins SemiBold, for button labels; it lacks a few signs (the arrows), which the text
  /// renderer takes from Montserrat SemiBold.
  engine::ui::FontHandle font_display;
  engine::ui::ImageHandle logo;

  /// Primary buttons at rest, checked checkbox, accent elements.
  Color accent = rgb8(224, 170, 46);
  /// Primary buttons hovered or pressed.
  Color accent_hover = rgb8(240, 192, 74);
  /// The game action button pressed.
  Color accent_pressed = rgb8(184, 134, 30);
  /// The game action button when play is refused; disabled and loading submit buttons.
  Color accent_muted = rgb8(122, 100, 48);
  Color disabled = Color::rgb(0.40F, 0.40F, 0.45F);
  Color accent_light = rgb8(245, 204, 92);
  Color background = Color::rgb(0.08F, 0.08F, 0.10F);
  /// The sidebar's background.
  Color panel = Color::rgba(0.12F, 0.12F, 0.15F, 0.95F);
  /// Backgrounds of input boxes, form boxes and dialogs.
  Color surface = Color::rgba(0.16F, 0.16F, 0.20F, 0.98F);
  /// Main text.
  Color text = Color::rgb(0.95F, 0.95F, 0.97F);
  /// Field labels and secondary texts.
  Color text_secondary = Color::rgb(0.75F, 0.75F, 0.80F);
  /// Placeholders and icons at rest.
  Color text_muted = Color::rgb(0.50F, 0.50F, 0.55F);
  /// Text and marks on accent backgrounds.
  Color text_on_accent = rgb8(26, 18, 6);
  /// Resting borders.
  Color border = Color::rgba(1.0F, 1.0F, 1.0F, 0.10F);
  /// The focused input's border: the accent at 80 %.
  Color border_focus = rgb8(224, 170, 46, 204);
  Color error = Color::rgb(0.90F, 0.30F, 0.30F);
  Color success = Color::rgb(0.30F, 0.80F, 0.40F);
  Color warning = Color::rgb(0.95F, 0.75F, 0.20F);

  /// Logical pixels.
  float sidebar_width = 355.0F;
  float radius = 8.0F;
  float space_xs = 4.0F;
  float space_sm = 8.0F;
  /// Also the left padding of text inputs.
  float space_md = 16.0F;
  float space_lg = 24.0F;
  float space_xl = 32.0F;
  float font_xs = 12.0F;
  /// Field labels.
  float font_sm = 14.0F;
  /// Text inputs and notification text.
  float font_md = 16.0F;
  float font_lg = 20.0F;
  float font_xl = 24.0F;
  /// The launcher's name in the sidebar.
  float font_xxl = 32.0F;
};

/// Where the theme's asset files are read from. Without this resource: the "assets" folder
/// beside the executable.
struct AssetFolder {
  std::filesystem::path path;
};

/// The "assets" folder beside the running executable.
std::filesystem::path default_asset_folder();

/// Registers `load_fonts` at start-up; nothing else.
struct ThemePlugin {
  void build(engine::App& app) const;
};

/// Start-up: requests the four fonts and the logo (in that order) and inserts `UiTheme`
/// through the command queue, so the theme exists from the end of start-up. A missing file is
/// reported by the asset store and draws as nothing.
void load_fonts(engine::SystemContext& ctx);

}  // namespace orvix::launcher::ui::widgets
