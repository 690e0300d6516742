// Scenes drawn off-screen by the headless backend, compared with committed reference PNGs and,
// so that a reference cannot enshrine a bug, with pixels derived by hand from each scene's
// geometry. ORVIX_UPDATE_UI_REFERENCES=1 rewrites the references instead of comparing.
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <numbers>

#include "orvix/engine/log.hpp"
#include "ui_test_support.hpp"

namespace orvix::engine::ui {
namespace {

using testing::blue;
using testing::green;
using testing::red;
using testing::sized;
using testing::UiApp;

// The path lies in the source tree, so update mode rewrites the committed files in place.
std::filesystem::path reference(const std::string& name) {
  return testing::source_dir() / "tests/engine/ui_reference" / (name + ".png");
}

/// Compares the drawn frame with the reference: every channel within 3 levels, except for at
/// most 0.2 % of the pixels (rasteriser differences at anti-aliased edges).
void expect_matches_reference(UiApp& ui, const std::string& name) {
  const auto path = reference(name);
  // Only the variable's presence is tested, so any value, even 0, turns on rewriting. In that mode
  // nothing is compared here, but the hand-derived checks in each test still run.
  if (std::getenv("ORVIX_UPDATE_UI_REFERENCES")) {
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(ui.backend->save_png(path.string()));
    return;
  }
  SDL_Surface* loaded = IMG_Load(path.c_str());
  ASSERT_NE(loaded, nullptr) << "missing reference " << path;
  // RGBA32 means the bytes R, G, B, A in memory on either endianness, which lets the loop below
  // compare byte by byte. It relies on the backend's surface having the same layout.
  SDL_Surface* ref = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  // Borrowed from the backend, so unlike `ref` it is not freed here.
  SDL_Surface* got = ui.backend->surface();
  // A failed ASSERT leaves this helper only; the calling test goes on.
  ASSERT_EQ(ref->w, got->w);
  ASSERT_EQ(ref->h, got->h);
  int off = 0;
  for (int y = 0; y < got->h; ++y) {
    // Rows are stepped by each surface's own pitch, because SDL may pad rows beyond width × 4
    // bytes and the two paddings may differ.
    const auto* a = static_cast<const std::uint8_t*>(got->pixels) + y * got->pitch;
    const auto* b = static_cast<const std::uint8_t*>(ref->pixels) + y * ref->pitch;
    for (int x = 0; x < got->w * 4; x += 4) {
      // Red, green and blue only; alpha is not compared. The break below makes a pixel count once
      // even if several channels are off.
      for (int c = 0; c < 3; ++c) {
        if (std::abs(int(a[x + c]) - int(b[x + c])) > 3) {
          ++off;
          break;
        }
      }
    }
  }
  SDL_FreeSurface(ref);
  // One pixel in 500 is the 0.2 %: a 200 × 120 scene has 24000 pixels, so 48 may differ.
  EXPECT_LE(off, got->w * got->h / 500) << name << ": " << off << " pixels differ from the reference";
}

// The empty braces are the end-of-stream iterator. A file that cannot be opened gives an empty
// vector, not an error, so it is the caller's decode or font check that fails.
std::vector<std::uint8_t> read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The radii run clockwise from the top left: 0, 10, 40 and 30 px. The box covers x 20 to 139 and y
// 20 to 99.
TEST(UiPixels, RoundedCornersPerCorner) {
  UiApp ui(200, 120);
  ui.spawn(Entity::null(), sized(20, 20, 120, 80), BackgroundColor{Color::white()}, BorderRadius{0, 10, 40, 30});
  ui.app.update();
  EXPECT_EQ(red(ui.pixel(20, 20)), 255) << "square top-left corner";
  // The arc's centre is (130, 30) and the pixel's centre (139.5, 20.5), 13.4 px away and so well
  // outside a radius of 10.
  EXPECT_LT(red(ui.pixel(139, 20)), 20) << "outside the 10 px arc";
  // Here the arc's centre is (50, 70) and the pixel's centre (20.5, 99.5), a distance of 41.7 px
  // against a radius of 30.
  EXPECT_LT(red(ui.pixel(20, 99)), 20) << "outside the 30 px arc";
  EXPECT_EQ(red(ui.pixel(80, 60)), 255);
  // The 40 px corner (arc centre 100, 60): solid more than a pixel inside the arc, empty more
  // than a pixel and a half outside, and anti-aliased in between.
  int partial = 0;
  for (int y = 60; y < 100; ++y) {
    for (int x = 100; x < 140; ++x) {
      // Distance is taken from the pixel's centre, hence the added halves. Pixels between 39 and
      // 41.5 are left unchecked one by one because their coverage depends on the rasteriser.
      const double d = std::hypot(x + 0.5 - 100, y + 0.5 - 60);
      const int v = red(ui.pixel(x, y));
      SCOPED_TRACE(::testing::Message() << "corner pixel " << x << "," << y << " at " << d);
      if (d < 39.0) {
        EXPECT_EQ(v, 255);
      }
      if (d > 41.5) {
        EXPECT_EQ(v, 0);
      }
      if (v > 0 && v < 255) ++partial;
    }
  }
  // A quarter circle of radius 40 is about 63 px long, so a smoothed edge leaves clearly more than
  // 30 partly covered pixels, while a hard edge leaves none.
  EXPECT_GT(partial, 30) << "the arc's edge is smoothed";
  expect_matches_reference(ui, "corners");
}

// The box covers x 40 to 119 and y 30 to 79, and its 4 px border leaves the background x 44 to
// 115. With an offset of 2 and a width of 3, the outline takes columns 35 to 37 on the left and
// 122 to 124 on the right.
TEST(UiPixels, BorderAndOutlineOutsideTheBorderBox) {
  UiApp ui(200, 120);
  Node n = sized(40, 30, 80, 50);
  n.border = Edges::all(4);
  ui.spawn(Entity::null(), n, BackgroundColor{Color::rgb(0, 0, 1)}, BorderColor{Color::rgb(1, 0, 0)},
           Outline{3, 2, Color::rgb(0, 1, 0)});
  // A radius of 15 on a 30 px square makes a circle about (165, 45), so the 2 px border becomes a
  // ring.
  Node rounded = sized(150, 30, 30, 30);
  rounded.border = Edges::all(2);
  ui.spawn(Entity::null(), rounded, BorderColor{Color::white()}, BorderRadius::all(15));
  ui.app.update();
  // pixel() packs red, green, blue and alpha from the high byte down, so this is opaque red, and
  // 0x000000ff is the untouched black background.
  EXPECT_EQ(ui.pixel(41, 31), 0xff0000ffu) << "border";
  EXPECT_EQ(ui.pixel(43, 55), 0xff0000ffu);
  EXPECT_EQ(ui.pixel(44, 34), 0x0000ffffu) << "background inside the border";
  EXPECT_EQ(ui.pixel(36, 50), 0x00ff00ffu) << "outline: 2 px away, 3 px wide";
  EXPECT_EQ(ui.pixel(123, 50), 0x00ff00ffu);
  EXPECT_EQ(ui.pixel(38, 50), 0x000000ffu) << "the offset gap";
  EXPECT_EQ(ui.pixel(34, 50), 0x000000ffu) << "beyond the outline";
  EXPECT_EQ(red(ui.pixel(165, 30)), 255) << "top of the ring";
  // The node has no BackgroundColor, so the frame's black must show through its middle.
  EXPECT_EQ(red(ui.pixel(165, 45)), 0) << "a ring has no fill";
  expect_matches_reference(ui, "border_outline");
}

// The bar covers x 60 to 139 and y 50 to 69, centred on (100, 60). After a quarter turn it covers
// x 90 to 109 and y 20 to 99.
TEST(UiPixels, RotationAboutTheCentre) {
  UiApp ui(200, 120);
  ui.spawn(Entity::null(), sized(60, 50, 80, 20), BackgroundColor{Color::white()},
           Rotation{static_cast<float>(std::numbers::pi / 2)});
  ui.app.update();
  EXPECT_EQ(red(ui.pixel(100, 25)), 255) << "now standing upright";
  EXPECT_EQ(red(ui.pixel(65, 60)), 0) << "no longer lying flat";
  // The top-left corner (60, 50) turns a quarter clockwise about (100, 60) to (110, 20).
  EXPECT_EQ(red(ui.pixel(109, 20)), 255);
  // This pixel and the next lie just past the turned bar's right and top edges. Exact zeros show
  // that a quarter turn lands on whole pixels without a smoothed fringe.
  EXPECT_EQ(red(ui.pixel(110, 20)), 0);
  EXPECT_EQ(red(ui.pixel(109, 19)), 0);
  expect_matches_reference(ui, "rotation");
}

// The viewport covers x 20 to 119 and y 20 to 69. Four 25 px stripes make 100 px of content, so
// the offset of 30 is within the 50 px that can be scrolled. Screen row y shows content row y - 20
// + 30.
TEST(UiPixels, ClippingInsideAScrolledNode) {
  UiApp ui(200, 120);
  Node column = sized(20, 20, 100, 50);
  column.flex_direction = FlexDirection::Column;
  column.overflow = Overflow::scroll_y();
  // Must follow the line above, which assigns both axes. Without clipping in x the 140 px stripes
  // would run past the 100 px column.
  column.overflow.x = OverflowAxis::Clip;
  Entity scroller = ui.spawn(Entity::null(), column, ScrollPosition{30});
  const Color stripes[] = {Color::rgb(1, 0, 0), Color::rgb(0, 1, 0), Color::rgb(0, 0, 1), Color::white()};
  for (const Color& c : stripes) {
    Node s;
    s.height = Val::px(25);
    s.width = Val::px(140);
    // With shrinking allowed, the four stripes would be squeezed into the 50 px column and there
    // would be nothing to scroll.
    s.flex_shrink = 0;
    ui.spawn(scroller, s, BackgroundColor{c});
  }
  ui.app.update();
  EXPECT_EQ(ui.pixel(50, 19), 0x000000ffu) << "above the viewport";
  EXPECT_EQ(ui.pixel(50, 20), 0x00ff00ffu) << "content 30: the second stripe";
  // Row 45 shows content row 55, in the blue stripe (50 to 74); row 69 shows content row 79, in
  // the white one (75 to 99).
  EXPECT_EQ(ui.pixel(50, 45), 0x0000ffffu);
  EXPECT_EQ(ui.pixel(50, 69), 0xffffffffu);
  EXPECT_EQ(ui.pixel(50, 70), 0x000000ffu) << "the clip edge";
  EXPECT_EQ(ui.pixel(119, 30), 0x00ff00ffu);
  EXPECT_EQ(ui.pixel(120, 30), 0x000000ffu) << "clipped on the right too";
  expect_matches_reference(ui, "scroll_clip");
}

// The three large squares are spawned in the opposite order to their z values, so painting in
// spawn order would fail the overlap checks.
TEST(UiPixels, StackingWithLocalAndGlobalZIndex) {
  UiApp ui(200, 120);
  ui.spawn(Entity::null(), sized(20, 20, 60, 60), BackgroundColor{Color::rgb(1, 0, 0)}, ZIndex{2});
  ui.spawn(Entity::null(), sized(50, 30, 60, 60), BackgroundColor{Color::rgb(0, 1, 0)}, ZIndex{1});
  Entity c = ui.spawn(Entity::null(), sized(80, 40, 60, 60), BackgroundColor{Color::rgb(0, 0, 1)});
  // Offsets are from the parent at (80, 40), so this square covers x 40 to 59 and y 50 to 69, on
  // top of the red one. It has to escape its parent, which is the lowest of the three.
  Node d = sized(-40, 10, 20, 20);
  ui.spawn(c, d, BackgroundColor{Color::rgb(1, 1, 0)}, GlobalZIndex{5});
  // Lands at x 15 to 34 and y 70 to 89, partly under the red square, which begins at x 20. Column
  // 17 therefore shows it alone and column 25 shows red.
  Node under = sized(-65, 30, 20, 20);
  ui.spawn(c, under, BackgroundColor{Color::rgb(1, 0, 1)}, GlobalZIndex{-1});
  ui.app.update();
  EXPECT_EQ(ui.pixel(55, 35), 0xff0000ffu) << "z 2 above z 1";
  EXPECT_EQ(ui.pixel(85, 45), 0x00ff00ffu) << "z 1 above no z";
  EXPECT_EQ(ui.pixel(45, 55), 0xffff00ffu) << "global z above everything";
  EXPECT_EQ(ui.pixel(130, 90), 0x0000ffffu);
  EXPECT_EQ(ui.pixel(17, 85), 0xff00ffffu) << "a negative global z alone";
  EXPECT_EQ(ui.pixel(25, 75), 0xff0000ffu) << "a negative global z below the tree";
  expect_matches_reference(ui, "stacking");
}

TEST(UiPixels, TintedAndFlippedImages) {
  UiApp ui(200, 120);
  // One red texel, then one blue. Drawn 100 px wide, each fills about half, so the probes 10 px
  // from either end tell the two apart.
  auto img = ui.assets().image_from_rgba(2, 1, {255, 0, 0, 255, 0, 0, 255, 255});
  ASSERT_TRUE(img);
  ui.spawn(Entity::null(), sized(20, 20, 100, 40), ImageNode{*img, Color::white(), true});
  ui.spawn(Entity::null(), sized(20, 70, 100, 40), ImageNode{*img, Color::rgba(0.5F, 1, 1, 1), false});
  ui.app.update();
  EXPECT_EQ(ui.pixel(30, 30), 0x0000ffffu) << "flipped: blue on the left";
  EXPECT_EQ(ui.pixel(110, 30), 0xff0000ffu);
  // 255 × 0.5 is 127.5, which may round either way. The blue texel has no red to lose and stays
  // exact.
  EXPECT_NEAR(red(ui.pixel(30, 80)), 128, 1) << "tint halves red";
  EXPECT_EQ(ui.pixel(110, 80), 0x0000ffffu);
  expect_matches_reference(ui, "images");
}

/// A picture without transparency, as a server would send one: `width` × `height` of varied
/// colours, every alpha 255.
RgbaPixels opaque_picture(std::uint32_t width, std::uint32_t height) {
  // The last field sets the `opaque` flag, which has to agree with the alpha bytes written below.
  RgbaPixels px{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4), true};
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = px.pixels.data() + (std::size_t{y} * width + x) * 4;
      // The casts wrap modulo 256: x = 40, y = 0 gives 280, stored as 24. Red changes by 7 from
      // one column to the next, so a copy that is shifted by a pixel does not match.
      p[0] = static_cast<std::uint8_t>(x * 7 + y);
      p[1] = static_cast<std::uint8_t>(y * 3 + (x >> 2));
      p[2] = static_cast<std::uint8_t>((x ^ y) & 0xff);
      p[3] = 255;
    }
  return px;
}

/// The bytes `node` leaves in a `format` target of 1280 × 720 over a grey of half alpha, drawn
/// into the surface itself or (with `through_texture`) into a target texture read back.
std::vector<std::uint8_t> drawn_bytes(Uint32 format, bool through_texture, const DrawNode& node) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, format);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  SDL_Texture* target = nullptr;
  if (through_texture) {
    target = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_TARGET, 1280, 720);
    SDL_SetRenderTarget(renderer, target);
  }
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
  // The half-transparent ground makes the target's alpha part of the result, so a copy that leaves
  // a different alpha from blending is noticed where the format stores it.
  SDL_SetRenderDrawColor(renderer, 90, 100, 110, 128);
  SDL_RenderClear(renderer);
  {
    // Scoped so that the UiRenderer is gone before the SDL renderer it drew with is destroyed.
    UiRenderer ui;
    ui.draw(renderer, std::span<const DrawNode>(&node, 1));
  }
  std::vector<std::uint8_t> out(std::size_t{1280} * 720 * 4);
  // Reads the current render target, which is the texture when one was set and the surface
  // otherwise. Rows come out tightly packed at 1280 × 4 bytes.
  SDL_RenderReadPixels(renderer, nullptr, format, out.data(), 1280 * 4);
  // The unused byte of a 24-bit format is no part of a pixel: only the colour bytes count.
  if (format == SDL_PIXELFORMAT_RGB888)
    for (std::size_t i = 3; i < out.size(); i += 4) out[i] = 0;
  // Torn down in reverse order of creation: the texture belongs to the renderer, and the renderer
  // draws into the surface.
  if (target) SDL_DestroyTexture(target);
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(surface);
  return out;
}

// The same pixels are drawn twice, once flagged opaque and once not, and the bytes must be
// identical with no tolerance. This guards the shortcut for opaque pictures: it may change how
// pixels are written but not what they are.
TEST(UiPixels, AnOpaqueImageIsCopiedWithTheBlendedPixels) {
  std::vector<std::pair<std::string, RgbaPixels>> pictures;
  pictures.emplace_back("made", opaque_picture(1280, 720));
  // The demo server's picture, where the build made it.
  if (const std::filesystem::path demo = ORVIX_DEMO_PICTURE; std::filesystem::exists(demo)) {
    auto decoded = decode_image(read_all(demo));
    ASSERT_TRUE(decoded) << decoded.error();
    pictures.emplace_back("demo", std::move(*decoded));
  }
  EXPECT_TRUE(pictures.front().second.opaque);
  struct Case {
    const char* name;
    SDL_FRect rect;
    Color tint;
    std::optional<SDL_Rect> clip;
  };
  // The stretches scale 1280 columns to 925, and one case starts at a negative x so that the
  // source is cut. A translucent tint makes the result see-through although the picture is opaque,
  // so there the flag alone does not permit a plain copy.
  const Case cases[] = {
      {"stretched beside the sidebar", {355, 0, 925, 720}, Color::white(), std::nullopt},
      {"its own size", {0, 0, 1280, 720}, Color::white(), std::nullopt},
      {"clipped", {355, 0, 925, 720}, Color::white(), SDL_Rect{500, 100, 300, 200}},
      {"off the edge", {-40, 30, 1000, 700}, Color::white(), std::nullopt},
      {"opaque tint", {355, 0, 925, 720}, Color::rgba(0.5F, 0.8F, 1.0F, 1.0F), std::nullopt},
      {"translucent tint", {355, 0, 925, 720}, Color::rgba(1.0F, 1.0F, 1.0F, 0.6F), std::nullopt},
  };
  for (const auto& [picture_name, picture] : pictures) {
    ASSERT_TRUE(picture.opaque) << picture_name;
    RgbaPixels blended_copy = picture;
    // Only the flag changes; the alpha bytes stay 255, so blending should give the same colours as
    // copying.
    blended_copy.opaque = false;
    auto copied = std::make_shared<ImageAsset>("copied", Sampling::Nearest);
    copied->set_ready(picture);
    auto blended = std::make_shared<ImageAsset>("blended", Sampling::Nearest);
    blended->set_ready(std::move(blended_copy));
    for (const Case& c : cases) {
      // The formats differ in byte order, and RGB888 has no alpha channel, so a shortcut that
      // assumes one layout shows up in another.
      for (Uint32 format : {Uint32{SDL_PIXELFORMAT_RGBA32}, Uint32{SDL_PIXELFORMAT_RGB888},
                            Uint32{SDL_PIXELFORMAT_ARGB8888}}) {
        for (bool through_texture : {false, true}) {
          SCOPED_TRACE(picture_name + ", " + c.name + ", " + SDL_GetPixelFormatName(format) +
                       (through_texture ? ", target texture" : ""));
          DrawNode node;
          node.rect = c.rect;
          node.image_tint = c.tint;
          node.clip = c.clip;
          node.image = copied;
          const auto fast = drawn_bytes(format, through_texture, node);
          // Only the image is swapped; rectangle, tint and clip stay as they were for the first
          // drawing.
          node.image = blended;
          EXPECT_TRUE(fast == drawn_bytes(format, through_texture, node));
        }
      }
    }
  }
}

TEST(UiAssets, DecodedPicturesKnowWhetherTheyAreOpaque) {
  const auto gray = decode_image(read_all(testing::source_dir() / "tests/fixtures/images/gray.jpg"));
  ASSERT_TRUE(gray);
  EXPECT_TRUE(gray->opaque) << "a JPEG has no alpha";
  const auto rgba = decode_image(read_all(testing::source_dir() / "tests/fixtures/images/rgba.png"));
  ASSERT_TRUE(rgba);
  // Compared with a scan of the decoded bytes rather than a constant, so the check holds whatever
  // alpha values the fixture contains.
  EXPECT_EQ(rgba->opaque, all_opaque(rgba->pixels));
  // A single alpha of 254 is enough to lose the flag. The low colour bytes beside it must not
  // count.
  EXPECT_FALSE(all_opaque(std::vector<std::uint8_t>{1, 2, 3, 255, 4, 5, 6, 254}));
  EXPECT_TRUE(all_opaque(std::vector<std::uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));
}

/// Bounds of the pixels where `pick` holds, or nothing.
std::optional<SDL_Rect> ink(UiApp& ui, SDL_Rect area, bool (*pick)(std::uint32_t)) {
  // The minimums start beyond any frame drawn here and the maximums at -1, so x1 still being
  // negative means that no pixel matched.
  int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
  for (int y = area.y; y < area.y + area.h; ++y) {
    for (int x = area.x; x < area.x + area.w; ++x) {
      if (!pick(ui.pixel(x, y))) continue;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  }
  if (x1 < 0) return std::nullopt;
  // Both bounds are inclusive, hence the + 1: a single matching pixel gives a 1 × 1 rectangle.
  return SDL_Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

TEST(UiPixels, WrappedCentredTextInTwoSpans) {
  UiApp ui(200, 120);
  auto font = ui.assets().font_from_bytes(read_all(testing::font_path()));
  ASSERT_TRUE(font);
  Text t;
  t.justify = TextJustify::Center;
  t.spans.push_back(TextSpan{"Hello ", *font, 20, Color::rgb(1, 0, 0)});
  t.spans.push_back(TextSpan{"green world", *font, 20, Color::rgb(0, 1, 0)});
  // The 160 px width is what forces the wrap at 20 px type. The node's top at y = 10 is the base
  // for the line checks below.
  Entity e = ui.spawn(Entity::null(), sized(20, 10, 160, 100), std::move(t));
  ui.app.update();
  const auto* cn = ui.world().get<ComputedNode>(e);
  ASSERT_NE(cn, nullptr);
  // The thresholds take solid glyph pixels and skip faint anti-aliased ones, whose colour says
  // little about the span they belong to.
  auto reds = ink(ui, {0, 0, 200, 120}, [](std::uint32_t p) { return red(p) > 128 && green(p) < 64; });
  auto greens = ink(ui, {0, 0, 200, 120}, [](std::uint32_t p) { return green(p) > 128 && red(p) < 64; });
  ASSERT_TRUE(reds && greens);
  EXPECT_GE(reds->y, 10);
  EXPECT_LT(reds->y + reds->h, 10 + 24) << "the first span sits on the first 24 px line";
  // Two 24 px lines end at y = 58, and 2 px of slack are allowed.
  EXPECT_LT(greens->y + greens->h, 10 + 48 + 2);
  // "world" wraps to the second line, centred in the node (20 + 160 / 2 = 100).
  auto second = ink(ui, {0, 10 + 24, 200, 24}, [](std::uint32_t p) { return green(p) > 128 && red(p) < 64; });
  ASSERT_TRUE(second);
  EXPECT_NEAR(second->x + second->w / 2.0, 100.0, 3.0);
  // The same band, rows 34 to 57, is searched for red: a break placed before "Hello" or inside it
  // would leave some there.
  EXPECT_FALSE(ink(ui, {0, 10 + 24, 200, 24}, [](std::uint32_t p) { return red(p) > 128 && green(p) < 64; }))
      << "the red span stays on the first line";
  expect_matches_reference(ui, "text_spans");
}

TEST(UiPixels, JapaneseTextInACjkFont) {
  UiApp ui(200, 120);
  auto cjk = ui.assets().font_from_bytes(read_all(testing::cjk_font_path()), 0, "cjk");
  ASSERT_TRUE(cjk);
  ui.spawn(Entity::null(), sized(10, 10, 180, 100), Text::plain("日本語の文字", *cjk, 24, Color::white()));
  ui.app.update();
  auto white = ink(ui, {0, 0, 200, 120}, [](std::uint32_t p) { return red(p) > 100; });
  ASSERT_TRUE(white);
  // Each ideograph is one em wide, so six at 24 px make 144. The ink is a little narrower because
  // glyphs have side bearings, hence the margin of 8.
  EXPECT_NEAR(white->w, 6 * 24, 8) << "six full-width ideographs";
  EXPECT_GE(white->y, 10);
  EXPECT_LE(white->y + white->h, 10 + 29);
  expect_matches_reference(ui, "japanese");
}

TEST(UiPixels, MissingFontDrawsNothingAndIsLogged) {
  UiApp ui(100, 60);
  // Has to exist before load_font(), or the message it is meant to count could be missed.
  orvix::log::Capture capture;
  auto font = ui.assets().load_font("/nonexistent/font.ttf");
  ui.spawn(Entity::null(), sized(0, 0, 100, 60), Text::plain("Hello", font, 20, Color::white()));
  // Waits for pending loads so that the frame below is drawn after the failure is known and not
  // while the font is still loading.
  ui.assets().wait_all();
  ui.app.update();
  EXPECT_FALSE(ink(ui, {0, 0, 100, 60}, [](std::uint32_t p) { return red(p) > 0; }));
  // Exactly one message: neither loading nor drawing may log the missing font again.
  EXPECT_EQ(capture.find("/nonexistent/font.ttf").size(), 1u);
}

/// The surface's bytes, to compare whole frames.
std::vector<std::uint8_t> frame_bytes(const UiApp& ui) {
  const SDL_Surface* s = ui.backend->surface();
  const auto* p = static_cast<const std::uint8_t*>(s->pixels);
  // The copy takes whole rows, padding included. It is a snapshot, so later drawing into the
  // surface does not alter it.
  return {p, p + static_cast<std::ptrdiff_t>(s->pitch) * s->h};
}

/// Asks for the whole redraw a restored window gets, and returns the pixels of the frame before.
std::vector<std::uint8_t> restored_again(UiApp& ui) {
  // Copied before the event is handled, because the update below draws into the same surface.
  auto before = frame_bytes(ui);
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_RESTORED;
  ui.backend->push_event(e);
  // Both counters are read before the update, so that the checks see the effect of this one frame.
  const auto redraws = ui.stats().redraws;
  const auto partials = ui.stats().partial_redraws;
  ui.app.update();
  EXPECT_EQ(ui.stats().redraws, redraws + 1) << "a restored window is drawn again";
  EXPECT_EQ(ui.stats().partial_redraws, partials) << "and drawn whole";
  // No part means that the whole frame was presented.
  EXPECT_FALSE(ui.backend->last_presented_part()) << "and presented whole";
  return before;
}

bool contains(const SDL_Rect& outer, const SDL_Rect& inner) {
  // Right and bottom ends are exclusive and touching edges count as inside, so a rectangle
  // contains itself.
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

TEST(UiPixels, APartialRedrawGivesThePixelsOfAWholeOne) {
  // A picture, a translucent rounded panel, a turned badge, a small stretched image and a text
  // that changes: each change must give the pixels of the whole redraw the window asks for after
  // it. A stretched picture under the change is drawn whole (the renderer samples a cut stretch
  // from other source positions). An output that keeps its pixels (the software renderer's
  // window surface) is drawn into in part and presented in part from the first change; elsewhere
  // the first change makes the kept target, drawn whole.
  struct Case {
    const char* what;
    bool output_kept;
    int picture_w, picture_h;
    Sampling sampling;
    // How many of the four text changes in a case must be drawn in part.
    std::uint64_t partial_redraws;
  };
  // Each case makes four changes: 4 means every one is partial, 3 all but the first, which fills
  // the kept target. The 53 × 37 pictures are stretched over the whole 320 × 200 window, so they
  // lie under each change and leave none partial.
  const Case cases[] = {
      {"picture at its size, output kept", true, 320, 200, Sampling::Nearest, 4},
      {"picture at its size, kept target", false, 320, 200, Sampling::Nearest, 3},
      {"stretched picture, nearest", true, 53, 37, Sampling::Nearest, 0},
      {"stretched picture, linear, kept target", false, 53, 37, Sampling::Linear, 0},
  };
  // One app serves the four cases in turn, so each must leave an empty scene for the next.
  UiApp ui(320, 200);
  auto font = ui.assets().font_from_bytes(read_all(testing::font_path()));
  ASSERT_TRUE(font);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui.backend->set_keeps_output(c.output_kept);
    std::vector<std::uint8_t> gradient;
    for (int y = 0; y < c.picture_h; ++y)
      for (int x = 0; x < c.picture_w; ++x)
        gradient.insert(gradient.end(), {static_cast<std::uint8_t>(x * 255 / c.picture_w),
                                         static_cast<std::uint8_t>(y * 255 / c.picture_h), 90, 255});
    auto picture = ui.assets().image_from_rgba(c.picture_w, c.picture_h, gradient, c.sampling);
    ASSERT_TRUE(picture);
    Entity back = ui.spawn(Entity::null(), sized(0, 0, 320, 200), ImageNode{*picture});
    // Stretched in every case, but at x 250 it lies clear of the panel, which ends at x 230. A
    // stretched picture away from the change must not prevent a partial redraw.
    ui.spawn(back, sized(250, 150, 60, 40), ImageNode{*picture, Color::rgb(1, 0.8F, 0.8F)});
    Entity panel = ui.spawn(back, sized(30, 20, 200, 150),
                            BackgroundColor{Color::rgb(0.1F, 0.1F, 0.2F).with_alpha(0.7F)},
                            BorderRadius::all(14), BorderColor{Color::white().with_alpha(0.5F)});
    ui.world().get_mut<Node>(panel)->border = Edges::all(2);
    // In the panel's coordinates the badge covers x 100 to 130 and y 10 to 26 before its turn, and
    // the text box x 40 to 160 and y 20 to 50. They overlap, so redrawing the text's area has to
    // restore the badge and the translucent panel as well.
    ui.spawn(panel, sized(100, 10, 30, 16), BackgroundColor{Color::rgb(1, 0.5F, 0)}, BorderRadius::all(6),
             Rotation{0.3F});
    Text t;
    t.spans.push_back(TextSpan{"00:59", *font, 22, Color::white()});
    Entity count = ui.spawn(panel, sized(40, 20, 120, 30), std::move(t));
    ui.app.update();
    // Taken after the first frame, which draws the new scene and is not one of the counted
    // changes.
    const auto partial_before = ui.stats().partial_redraws;
    // Some steps change one digit and others two, so the area to redraw varies between them.
    for (const char* shown : {"00:58", "00:57", "00:10", "00:09"}) {
      SCOPED_TRACE(shown);
      const auto partials = ui.stats().partial_redraws;
      ui.world().get_mut<Text>(count)->spans[0].text = std::string(shown);
      ui.app.update();
      // Cases with the stretched picture get no partial redraw and skip this; their count is
      // checked after the loop.
      if (c.output_kept && ui.stats().partial_redraws > partials) {
        // Only the text's part of the panel goes to the window system.
        const auto part = ui.backend->last_presented_part();
        ASSERT_TRUE(part);
        EXPECT_TRUE(contains(SDL_Rect{30, 20, 200, 150}, *part));
        // A quarter of the panel is 7500 px, so presenting the whole panel would fail although it
        // passes the containment check above.
        EXPECT_LT(part->w * part->h, 200 * 150 / 4);
      }
      EXPECT_TRUE(restored_again(ui) == frame_bytes(ui)) << "the partial frame differs from a whole redraw";
    }
    // The restored frames in between are whole redraws and add nothing here, as restored_again()
    // checks.
    EXPECT_EQ(ui.stats().partial_redraws - partial_before, c.partial_redraws);
    // Takes the whole scene with it, as everything else was spawned beneath `back`; the update
    // then draws the empty window before the next case.
    ui.world().despawn_recursive(back);
    ui.app.update();
  }
}

TEST(UiPixels, NodesShownHiddenAddedOrRemovedRedrawInPartButARestackRedrawsWhole) {
  // A caret that blinks, a hint that comes and goes, two overlapping cards whose order flips.
  struct Step {
    const char* what;
    // A std::function, because two of the steps capture `hint` and so cannot be plain function
    // pointers.
    std::function<void(UiApp&, Entity caret, Entity card_a)> change;
    bool partial;
  };
  // Shared by two steps: one stores the entity it spawns and the next removes it, so their order
  // matters. It must outlive `steps`, whose lambdas refer to it.
  Entity hint;
  const Step steps[] = {
      {"the caret hidden",
       [](UiApp& ui, Entity caret, Entity) { ui.world().get_mut<Node>(caret)->visibility = Visibility::Hidden; },
       true},
      {"the caret shown",
       [](UiApp& ui, Entity caret, Entity) { ui.world().get_mut<Node>(caret)->visibility = Visibility::Inherited; },
       true},
      {"a hint added",
       [&](UiApp& ui, Entity, Entity) {
         // Spawned as a root, not under `back`, and clear of both cards, so no existing nodes
         // change their order among themselves.
         hint = ui.spawn(Entity::null(), sized(200, 150, 40, 20), BackgroundColor{Color::rgb(0.9F, 0.2F, 0.2F)});
       },
       true},
      {"the hint removed", [&](UiApp& ui, Entity, Entity) { ui.world().despawn_recursive(hint); }, true},
      {"the cards restacked", [](UiApp& ui, Entity, Entity card_a) { ui.world().insert(card_a, ZIndex{5}); },
       false},
  };
  UiApp ui(320, 200);
  Entity back = ui.spawn(Entity::null(), sized(0, 0, 320, 200), BackgroundColor{Color::rgb(0.2F, 0.3F, 0.4F)});
  Entity field = ui.spawn(back, sized(20, 20, 160, 30), BackgroundColor{Color::rgb(0.1F, 0.1F, 0.1F)},
                          BorderRadius::all(6));
  Entity caret = ui.spawn(field, sized(10, 6, 2, 18), BackgroundColor{Color::white()});
  // Covers x 60 to 139 and y 90 to 149. The next card starts at (100, 110), so the two share a 40
  // × 40 area, and that card is translucent, which makes their order visible in the pixels.
  Entity card_a = ui.spawn(back, sized(60, 90, 80, 60), BackgroundColor{Color::rgb(0.2F, 0.8F, 0.3F)},
                           BorderRadius::all(10));
  ui.spawn(back, sized(100, 110, 80, 60), BackgroundColor{Color::rgb(0.8F, 0.6F, 0.1F).with_alpha(0.8F)},
           BorderRadius::all(10));
  ui.app.update();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const auto partials = ui.stats().partial_redraws;
    const auto redraws = ui.stats().redraws;
    step.change(ui, caret, card_a);
    ui.app.update();
    // Each change must cost exactly one redraw. This is an ASSERT because the checks after it
    // judge that single frame.
    ASSERT_EQ(ui.stats().redraws, redraws + 1);
    EXPECT_EQ(ui.stats().partial_redraws, partials + (step.partial ? 1 : 0));
    // Drawing and presenting must agree: a frame drawn in part is presented in part, and the
    // restacked one whole.
    EXPECT_EQ(ui.backend->last_presented_part().has_value(), step.partial);
    EXPECT_TRUE(restored_again(ui) == frame_bytes(ui)) << "the frame differs from a whole redraw";
  }
}

}  // namespace
}  // namespace orvix::engine::ui
