// The screen's nodes as the engine lays them out at 1280 × 720 with the standard theme, and
// the three images drawn in code.
#include <gtest/gtest.h>

#include "screen_app.hpp"
#include "src/ui/screen/screen_images.hpp"

namespace orvix::launcher::ui::screen {
namespace {

using engine::Entity;
namespace eui = engine::ui;
using testing::Box;
using testing::ScreenApp;
// Expected values below are rounded to two decimals, such as 7.95 for 7.9518, so the tolerance has
// to cover that rounding as well as float error.
constexpr float k_eps = 0.01F;

// A failure here is reported at a line of this helper, so callers set a SCOPED_TRACE that names
// the node being measured.
void expect_x(const Box& b, float left, float right) {
  EXPECT_NEAR(b.left, left, k_eps);
  EXPECT_NEAR(b.right, right, k_eps);
}
void expect_y(const Box& b, float top, float bottom) {
  EXPECT_NEAR(b.top, top, k_eps);
  EXPECT_NEAR(b.bottom, bottom, k_eps);
}

// The blocks share one app and run in order: the last two change its state, so plain measurements
// of the initial screen belong before them.
TEST(ScreenLayout, NodesStandWhereTheWindowExpectsThem) {
  ScreenApp s;
  auto& world = s.world();
  ASSERT_EQ(s.all<LoginScreen>().size(), 1U);
  EXPECT_FLOAT_EQ(sidebar_header_height(s.theme()), 192.2F);

  const Entity wrapper = s.one<SidebarContentWrapper>();
  const Entity area = *world.parent(wrapper);
  {
    SCOPED_TRACE("sidebar scroll area");
    expect_x(s.box(area), 32, 323);
    // The top is the 32 px margin plus the 192.2 px header; the bottom leaves 32 px of the 720 px
    // window.
    expect_y(s.box(area), 224.2F, 688);
  }
  {
    SCOPED_TRACE("sidebar track");
    // The track starts out Hidden yet has a box: hiding by visibility keeps a node in the layout,
    // unlike display None.
    expect_x(s.box<SidebarScrollbarTrack>(), 336, 342);
  }
  {
    SCOPED_TRACE("title");
    Entity title = Entity::null();
    // The title is found by its string and font size together. The string is compared first, so
    // spans[0] is read only on a node whose text matched.
    for (auto [e, text] : engine::Query<const eui::Text>(world, 0)) {
      if (s.text(e) == "Orvix Launcher" && text.spans[0].size == s.theme().font_sm) title = e;
    }
    const Box b = s.box(title);
    // 817.5 is the midpoint of 355 and 1280, where 355 lies 32 px past the scroll area's right
    // edge; the window's own centre would be 640.
    EXPECT_NEAR((b.left + b.right) / 2, 817.5F, k_eps);
    EXPECT_NEAR((b.top + b.bottom) / 2, 16.0F, k_eps);
  }
  {
    SCOPED_TRACE("window buttons");
    // Three 46 px buttons stand edge to edge and end at the window's right side. The 18 px globe
    // leaves 14 px on either side: 1142 + 14 = 1156.
    expect_x(s.box<LanguageButton>(), 1142, 1188);
    expect_x(s.box<MinimizeButton>(), 1188, 1234);
    expect_x(s.box<CloseButton>(), 1234, 1280);
    const Box globe = s.box(world.children(s.one<LanguageButton>()).front());
    expect_x(globe, 1156, 1174);
    expect_y(globe, 7, 25);
  }
  {
    SCOPED_TRACE("action button");
    const Entity button = s.one<GameActionButton>();
    expect_x(s.box(button), 1070, 1280);
    expect_y(s.box(button), 593.6F, 660);
    std::vector<Box> pieces;
    for (Entity c : world.children(button))
      if (world.has<TabDiagonalPiece>(c)) pieces.push_back(s.box(c));
    ASSERT_EQ(pieces.size(), 2U);
    // Both pieces lie outside the button's left edge at 1070. They overlap each other, the second
    // starting 34 px left of that edge and ending 5 px short of it.
    expect_x(pieces[0], 1048, 1070);
    expect_x(pieces[1], 1036, 1065);
    expect_y(s.box<BackgroundTabButton>(), 604, 660);
  }
  {
    SCOPED_TRACE("version chip");
    // The chip has display None until a version is set, so the version and the frames must come
    // before its boxes are read.
    s.library().bundle_version = "1.2.3";
    s.frame();
    s.frame();
    // The scale is the chip's height over the action button's: 24 / 66.4 = 0.3614458.
    EXPECT_FLOAT_EQ(chip_piece_scale(s.theme()), 0.3614458F);
    const Entity chip = s.one<BundleVersionChip>();
    expect_y(s.box(chip), 664, 688);
    const Box b = s.box(chip);
    const auto children = world.children(chip);
    const Box wedge = s.box(children[0]);
    const Box stripe = s.box(children[1]);
    // The chip repeats the button's pieces at that scale: widths 22 and 29 become 7.95 and 10.48,
    // and the 34 px offset becomes 12.29.
    EXPECT_NEAR(wedge.right - wedge.left, 7.95F, k_eps);
    EXPECT_NEAR(wedge.left - b.left, -7.95F, k_eps);
    EXPECT_NEAR(stripe.right - stripe.left, 10.48F, k_eps);
    EXPECT_NEAR(stripe.left - b.left, -12.29F, k_eps);
  }
  {
    SCOPED_TRACE("tooltip and progress track");
    // Visibility is set directly, so no pointer hover has to be simulated.
    world.get_mut<eui::Node>(s.one<GameActionTooltip>())->visibility = eui::Visibility::Inherited;
    s.frame();
    const Box tip = s.box<GameActionTooltip>();
    // The tooltip ends 8 px above the action button's top at 593.6, and the progress track shares
    // its bottom right corner.
    EXPECT_NEAR(tip.bottom, 585.6F, k_eps);
    EXPECT_NEAR(tip.right, 1248, k_eps);
    expect_x(s.box<GameProgressTrack>(), 968, 1248);
    expect_y(s.box<GameProgressTrack>(), 579.6F, 585.6F);
  }
}

TEST(ScreenLayout, InitialStateOfTheNodes) {
  ScreenApp s;
  auto& world = s.world();
  // Returns a copy of the node and dereferences unchecked, so the entity must exist and carry a
  // Node.
  const auto node = [&](Entity e) { return *world.get<eui::Node>(e); };
  EXPECT_EQ(node(s.one<SidebarScrollbarTrack>()).visibility, eui::Visibility::Hidden);
  EXPECT_EQ(node(s.one<BackButton>()).visibility, eui::Visibility::Hidden);
  EXPECT_EQ(node(s.one<GameActionTooltip>()).visibility, eui::Visibility::Hidden);
  EXPECT_EQ(node(s.one<GameProgressTrack>()).visibility, eui::Visibility::Hidden);
  EXPECT_EQ(node(s.one<BundleVersionChip>()).display, eui::Display::None);
  EXPECT_EQ(world.children(s.one<SidebarContentWrapper>()).size(), 1U);
  EXPECT_EQ(s.all<FormContainer>().size(), 1U);
  EXPECT_TRUE(s.all<QuickAccessButton>().empty());
  EXPECT_EQ(world.resource<ActiveGameTab>()->game, packages::GameId::Vantorel);
  // Flipped are only the action button's and the chip's pieces.
  for (Entity piece : s.all<TabDiagonalPiece>()) {
    // The expected flip is true exactly when the parent is the action button; a piece under any
    // other parent must be unflipped.
    const bool on_button = world.has<GameActionButton>(*world.parent(piece));
    EXPECT_EQ(world.get<eui::ImageNode>(piece)->flip_x, on_button);
  }
}

TEST(ScreenLayout, SavedNicknameGivesTheQuickAccessButtonCentredInTheSidebar) {
  // The empty nickname checks that a saved session without a name still gets the button, with an
  // empty label.
  for (const char* nickname : {"Ada", ""}) {
    SCOPED_TRACE(nickname);
    ScreenApp s([&](engine::App& app) {
      library::SessionData session;
      session.nickname = nickname;
      // A saved session has its token: without one the e-mail form replaces the button.
      session.refresh_token = SecretString("saved");
      app.insert_resource(std::move(session));
    });
    EXPECT_TRUE(s.all<FormContainer>().empty());
    const Entity button = s.one<QuickAccessButton>();
    ASSERT_FALSE(button.is_null());
    EXPECT_EQ(s.text(s.one<QuickAccessNickname>()), nickname);
    const Entity column = *s.world().parent(button);
    const auto children = s.world().children(column);
    ASSERT_EQ(children.size(), 2U);
    EXPECT_TRUE(s.world().has<SwitchAccountLink>(children[1]));
    // Button and link are centred as one group: its middle is half of 720, so a top of 315.1 puts
    // the link's bottom near 404.9.
    const float span_centre = (s.box(button).top + s.box(children[1]).bottom) / 2;
    EXPECT_NEAR(span_centre, 360.0F, k_eps);
    EXPECT_NEAR(s.box(button).top, 315.1F, k_eps);
  }
}

TEST(ScreenLayout, LeavingTheLauncherRemovesTheScreen) {
  ScreenApp s;
  engine::App& app = s.w->app;
  // Without this check the empty results below would also pass if the screen had never been built.
  ASSERT_FALSE(s.all<FormContainer>().empty());
  // Setting NextState only requests the change; the single update that follows must both apply it
  // and remove the nodes.
  s.world().resource_mut<engine::NextState<shell::AppState>>()->set(shell::AppState::Loading);
  app.update();
  EXPECT_TRUE(s.all<LoginScreen>().empty());
  EXPECT_TRUE(s.all<FormContainer>().empty());
  EXPECT_TRUE(s.all<GameActionButton>().empty());
}

TEST(ScreenImages, PixelsOfTheWedgeStripeAndGlobe) {
  const ScreenImage wedge = draw_wedge();
  const ScreenImage stripe = draw_stripe();
  const ScreenImage globe = draw_globe();
  // Sizes are width × height × 4 bytes: 88 × 192, 116 × 192 and 72 × 72. Each width is four times
  // the piece's width on screen: 22, 29 and 18.
  ASSERT_EQ(wedge.pixels.size(), 67584U);
  ASSERT_EQ(stripe.pixels.size(), 89088U);
  ASSERT_EQ(globe.pixels.size(), 20736U);
  struct Px {
    const ScreenImage* image;
    std::uint32_t x, y;
    int alpha;
  };
  // On the slanted and curved edges, 191 and 63 are three quarters and one quarter of 255, rounded
  // down.
  std::vector<Px> cases = {
      {&wedge, 0, 0, 255},   {&wedge, 87, 0, 191},  {&wedge, 0, 191, 63}, {&wedge, 87, 191, 0},
      {&wedge, 43, 96, 191}, {&stripe, 87, 0, 63},  {&stripe, 86, 0, 0},  {&stripe, 0, 191, 191},
      {&stripe, 28, 191, 63}, {&stripe, 29, 191, 0}, {&globe, 36, 36, 255}, {&globe, 0, 0, 0},
      {&globe, 71, 0, 0},    {&globe, 0, 71, 0},    {&globe, 71, 71, 0},   {&globe, 36, 0, 0},
      {&globe, 36, 1, 0},    {&globe, 36, 2, 191},
  };
  // With the 191 at x = 43 listed above, row 96 goes from opaque to clear through a single partial
  // pixel.
  for (std::uint32_t x = 40; x <= 42; ++x) cases.push_back({&wedge, x, 96, 255});
  for (std::uint32_t x = 44; x < 88; ++x) cases.push_back({&wedge, x, 96, 0});
  // The opaque run moves from 88–114 in the top row to 1–27 in the bottom row, so the stripe leans
  // the same way as the wedge's edge.
  for (std::uint32_t x = 88; x <= 114; ++x) cases.push_back({&stripe, x, 0, 255});
  for (std::uint32_t x = 1; x <= 27; ++x) cases.push_back({&stripe, x, 191, 255});
  for (std::uint32_t y = 3; y <= 7; ++y) cases.push_back({&globe, 36, y, 255});
  for (std::uint32_t x = 8; x < 64; ++x) cases.push_back({&globe, x, 36, 255});
  for (const Px& p : cases) {
    SCOPED_TRACE(::testing::Message() << (p.image == &wedge ? "wedge" : p.image == &stripe ? "stripe" : "globe")
                                      << " (" << p.x << ", " << p.y << ")");
    EXPECT_EQ(p.image->alpha(p.x, p.y), p.alpha);
  }
  // Alpha may never rise from left to right in a row, which covers the pixels not sampled above. x
  // starts at 1 because x - 1 would wrap around at 0.
  for (std::uint32_t y = 0; y < 192; ++y)
    for (std::uint32_t x = 1; x < 88; ++x) ASSERT_LE(wedge.alpha(x, y), wedge.alpha(x - 1, y)) << x << "," << y;
}

}  // namespace
}  // namespace orvix::launcher::ui::screen
