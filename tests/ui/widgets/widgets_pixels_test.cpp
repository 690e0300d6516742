// What the widgets draw, pinned at a few pixels per state: field borders, the caret, the
// selection highlight, the eye images, the checkbox square and tick, buttons and toasts.
#include <gtest/gtest.h>

#include <cmath>

#include "src/ui/widgets/button.hpp"
#include "src/ui/widgets/input_systems.hpp"
#include "src/ui/widgets/notification.hpp"
#include "widgets_app.hpp"

namespace orvix::launcher::ui::widgets {
namespace {

using engine::Entity;
using testing::WidgetApp;
namespace eui = engine::ui;

struct Rgb {
  int r, g, b;
};

/// `top` blended over `below` in 8-bit sRGB, as the renderer blends.
Rgb over(Color top, Rgb below = {0, 0, 0}) {
  const auto mix = [&](float c, int d) { return static_cast<int>(std::lround(c * 255.0f * top.a + d * (1.0f - top.a))); };
  return {mix(top.r, below.r), mix(top.g, below.g), mix(top.b, below.b)};
}

::testing::AssertionResult near(std::uint32_t pixel, Rgb want, int tolerance = 4) {
  const Rgb got{static_cast<int>(pixel >> 24), static_cast<int>((pixel >> 16) & 0xff), static_cast<int>((pixel >> 8) & 0xff)};
  if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance && std::abs(got.b - want.b) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "pixel (" << got.r << ", " << got.g << ", " << got.b << ") wanted (" << want.r
                                       << ", " << want.g << ", " << want.b << ")";
}

int brightness(std::uint32_t pixel) { return static_cast<int>(pixel >> 24); }

/// One-pixel borders are drawn with an anti-aliased edge, so no pixel holds the full colour:
/// judge their hue instead. `warm` borders (the accent, the error red) have red well above blue.
::testing::AssertionResult border_hue(std::uint32_t pixel, bool warm, Rgb inside) {
  const int r = static_cast<int>(pixel >> 24), g = static_cast<int>((pixel >> 16) & 0xff), b = static_cast<int>((pixel >> 8) & 0xff);
  const bool differs = std::abs(r - inside.r) + std::abs(g - inside.g) + std::abs(b - inside.b) > 12;
  const bool hue = warm ? r - b > 40 : std::abs(r - g) <= 4 && std::abs(r - b) <= 12;
  if (differs && hue) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "border pixel (" << r << ", " << g << ", " << b << ")";
}

class Pixels : public ::testing::Test {
 protected:
  WidgetApp w{800, 400};
  Rgb surface() { return over(w.theme().surface); }
  void settle() {
    w.frame();
    w.frame();
  }
};

TEST_F(Pixels, FieldBorderCaretAndSelection) {
  Entity f = w.field(100, 50, 291, 40);
  settle();
  EXPECT_TRUE(border_hue(w.backend->pixel(245, 50), false, surface()));
  EXPECT_TRUE(near(w.backend->pixel(117, 70), surface())) << "no caret without focus";

  w.click(200, 70);
  ASSERT_TRUE(w.world().resource<CursorBlinkState>()->visible);
  EXPECT_TRUE(border_hue(w.backend->pixel(245, 50), true, surface()));
  // The inner row starts 16 px inside the 1 px border: the caret bar begins at x 117.
  EXPECT_TRUE(near(w.backend->pixel(117, 70), {255, 255, 255}));
  w.frame(0.6);  // the blink's hidden phase
  ASSERT_FALSE(w.world().resource<CursorBlinkState>()->visible);
  EXPECT_TRUE(near(w.backend->pixel(117, 70), surface()));

  // Full stops sit on the baseline, so the highlight shows plainly above them.
  w.input(f).text.assign(".....");
  w.input(f).caret = 5;
  w.input(f).selection_anchor = 0;
  w.world().get_mut<TextInput>(f).mark_changed();
  settle();
  EXPECT_TRUE(near(w.backend->pixel(120, 65), over(w.theme().accent.with_alpha(0.45f), surface())));
}

TEST_F(Pixels, EyeImagesFollowTheRevealFlag) {
  Entity p = w.field(100, 150, 291, 40, InputKind::Password);
  settle();
  // The icon spans x 357..378 and y 159..180; its top-left area is crossed only by the
  // crossed eye's stroke, its middle is the pupil's empty centre.
  EXPECT_LT(brightness(w.backend->pixel(360, 162)), 60) << "open eye: nothing in the corner";
  EXPECT_LT(brightness(w.backend->pixel(368, 170)), 60) << "the pupil is a ring";
  int lit = 0;
  for (int y = 159; y < 181; ++y)
    for (int x = 357; x < 379; ++x) lit += brightness(w.backend->pixel(x, y)) > 90;
  EXPECT_GT(lit, 40) << "the outline is drawn in the muted tint";

  w.world().get_mut<PasswordReveal>(p)->revealed = true;
  settle();
  EXPECT_GT(brightness(w.backend->pixel(360, 162)), 90) << "crossed eye: the stroke";
}

TEST_F(Pixels, CheckboxSquareAndTick) {
  Entity box = w.checkbox(100, 250);
  settle();
  EXPECT_TRUE(near(w.backend->pixel(109, 259), {0, 0, 0})) << "unchecked: transparent";
  EXPECT_TRUE(border_hue(w.backend->pixel(109, 250), false, {0, 0, 0}));

  w.click(109, 259);
  ASSERT_TRUE(w.get<CheckboxState>(box).checked);
  const Rgb accent = over(w.theme().accent);
  const Rgb mark = over(w.theme().text_on_accent);
  EXPECT_TRUE(near(w.backend->pixel(114, 264), accent)) << "filled square away from the tick";
  // On the short stroke, turned clockwise down to the point, and near the long stroke's far end.
  EXPECT_TRUE(near(w.backend->pixel(104, 259), mark, 40));
  EXPECT_TRUE(near(w.backend->pixel(113, 256), mark, 40));
}

TEST_F(Pixels, PrimaryButtonAtRestAndHovered) {
  eui::Node node;
  node.position = eui::PositionType::Absolute;
  node.inset.left = eui::Val::px(500);
  node.inset.top = eui::Val::px(250);
  node.width = eui::Val::px(100);
  node.height = eui::Val::px(40);
  w.world().spawn(node, PrimaryButton{}, eui::Interaction{}, eui::BackgroundColor{w.theme().accent});
  settle();
  EXPECT_TRUE(near(w.backend->pixel(510, 260), over(w.theme().accent)));
  w.move(550, 270);
  settle();
  EXPECT_TRUE(near(w.backend->pixel(510, 260), over(w.theme().accent_hover)));
}

TEST_F(Pixels, ToastStandsAboveADialog) {
  eui::Node cover;
  cover.position = eui::PositionType::Absolute;
  cover.width = eui::Val::percent(100);
  cover.height = eui::Val::percent(100);
  w.world().spawn(cover, eui::BackgroundColor{Color::rgba(0, 0, 0, 0.72f)}, eui::ZIndex{200});
  w.world().resource_mut<NotificationQueue>()->entries.push_back({"Saved", 5.0f, NotificationType::Error});
  settle();
  // A 300 px box centred in 800 x 400: its left border at x 250..251.
  EXPECT_TRUE(border_hue(w.backend->pixel(250, 200), true, over(toast_background(NotificationType::Error))));
  EXPECT_TRUE(near(w.backend->pixel(262, 200), over(toast_background(NotificationType::Error))));
}

}  // namespace
}  // namespace orvix::launcher::ui::widgets
