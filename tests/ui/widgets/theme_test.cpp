// The theme resource: created at start-up with its colours, and still created when an asset
// file is missing.
#include "src/ui/widgets/theme.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "orvix/engine/log.hpp"
#include "orvix/engine/ui/plugin.hpp"
#include "orvix/engine/ui/text.hpp"
#include "build_paths.hpp"

namespace orvix::launcher::ui::widgets {
namespace {

namespace fs = std::filesystem;
using engine::ui::AssetState;

// Runs the theme plugin in a bare app, without a window, against the real asset folder and then
// against a missing one. The folder resource goes in before the plugin, the first update creates
// the theme, and `wait_all` lets the loads finish before asset states are read. The first test
// also lays out an arrow to see which face supplies its glyph.
TEST(Theme, ExistsFromTheFirstFrameWithItsColours) {
  engine::App app;
  app.insert_resource(AssetFolder{orvix::testing::source_dir() / "assets"});
  app.add_plugin(ThemePlugin{});
  // Adding the plugin alone creates nothing; the theme appears during the first update.
  EXPECT_FALSE(app.world().has_resource<UiTheme>());
  app.update();
  const UiTheme* theme = app.world().resource<UiTheme>();
  ASSERT_NE(theme, nullptr);
  // Channels are stored from 0 to 1, so they are scaled by 255 and compared with a tolerance for
  // float rounding.
  EXPECT_NEAR(theme->accent.r * 255.0F, 224.0F, 1e-3);
  EXPECT_NEAR(theme->accent.g * 255.0F, 170.0F, 1e-3);
  EXPECT_NEAR(theme->accent.b * 255.0F, 46.0F, 1e-3);
  EXPECT_EQ(theme->accent.a, 1.0F);
  EXPECT_EQ(theme->border_focus.with_alpha(1.0F), theme->accent);
  EXPECT_NEAR(theme->border_focus.a, 0.8F, 1e-6);

  app.world().resource_ref<engine::ui::UiAssets>().wait_all();
  for (const auto& font : {theme->font_bold, theme->font_regular, theme->font_semibold, theme->font_display}) {
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->state(), AssetState::Ready) << font->name();
  }
  ASSERT_NE(theme->logo, nullptr);
  EXPECT_EQ(theme->logo->state(), AssetState::Ready);
  // The arrows the display face lacks come from Montserrat SemiBold.
  const auto* fallbacks = app.world().resource<engine::ui::FontFallbacks>();
  ASSERT_NE(fallbacks, nullptr);
  ASSERT_FALSE(fallbacks->fonts.empty());
  EXPECT_EQ(fallbacks->fonts.front(), theme->font_semibold);
  // The text asks for the display face, yet its single run must name the semibold one, which
  // proves the fallback was used.
  const auto arrow = engine::ui::PreparedText(engine::ui::Text::plain("→", theme->font_display, 28, theme->text_on_accent),
                                              fallbacks->fonts, 1.0F)
                         .layout(std::nullopt);
  ASSERT_EQ(arrow.lines.size(), 1u);
  ASSERT_EQ(arrow.lines[0].runs.size(), 1u);
  EXPECT_EQ(arrow.lines[0].runs[0].font, theme->font_semibold);
  EXPECT_GT(arrow.lines[0].runs[0].width, 0.0F);
}

// Failed loads must still leave usable handles: the font pointer is not null and its state is
// `Failed`.
TEST(Theme, MissingAssetFilesStillGiveATheme) {
  engine::App app;
  app.insert_resource(AssetFolder{"/nonexistent/orvix-assets"});
  app.add_plugin(ThemePlugin{});
  orvix::log::Capture capture;
  app.update();
  const UiTheme* theme = app.world().resource<UiTheme>();
  ASSERT_NE(theme, nullptr);
  app.world().resource_ref<engine::ui::UiAssets>().wait_all();
  ASSERT_NE(theme->font_regular, nullptr);
  EXPECT_EQ(theme->font_regular->state(), AssetState::Failed);
  EXPECT_EQ(theme->logo->state(), AssetState::Failed);
  // A further frame after the failures must not remove the theme.
  app.update();
  EXPECT_NE(app.world().resource<UiTheme>(), nullptr);
}

}  // namespace
}  // namespace orvix::launcher::ui::widgets
