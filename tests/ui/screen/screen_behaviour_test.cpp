// The title bar, the site link, the sidebar's scrolling and the background picture, driven by
// synthetic input in the headless screen.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "orvix/build_settings.hpp"
#include "orvix/engine/log.hpp"
#include "orvix/engine/ui/input.hpp"
#include "screen_app.hpp"
#include "src/shell/config.hpp"
#include "src/shell/tray.hpp"
#include "src/ui/screen/background_picture.hpp"
#include "src/ui/screen/modal_root.hpp"
#include "src/ui/screen/sidebar_scroll.hpp"
#include "src/ui/screen/window_chrome.hpp"
#include "src/ui/widgets/components.hpp"

namespace orvix::launcher::ui::screen {
namespace {

using engine::Entity;
namespace eui = engine::ui;
using testing::Box;
using testing::ScreenApp;

// Reads on from the caller's cursor and moves it, so a second call with the same cursor counts
// just the events sent in between.
std::size_t count_events(engine::World& world, std::uint64_t& cursor) {
  engine::EventReader<shell::HideToTray> reader(world.resource<engine::Events<shell::HideToTray>>(), &cursor);
  std::size_t n = 0;
  while (reader.next()) ++n;
  return n;
}

// Button down and button up get a frame of their own, so the systems see the pressed state before
// the release. Nothing runs between the move and the press.
void press(ScreenApp& s, int x, int y, std::uint8_t button = SDL_BUTTON_LEFT) {
  s.w->move(x, y);
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = button;
  s.w->push(e);
  s.frame();
  e.type = SDL_MOUSEBUTTONUP;
  s.w->push(e);
  s.frame();
}

// A bare dialog root with the picker's marker is enough for the tests in which something below
// must stop reacting; it has no content.
void open_modal(ScreenApp& s) {
  engine::Commands commands(s.world());
  spawn_modal_root(commands, s.theme(), 150).insert(LanguagePickerModal{});
  commands.apply();
  s.frame();
}

TEST(WindowChrome, DragMinimiseAndHoverColours) {
  // The event is registered here so that count_events() has a queue to read.
  ScreenApp s([](engine::App& app) { app.add_event<shell::HideToTray>(); });
  // Counts over the backend's whole call log, so the number is a running total: 0 after the right
  // press, then 1 after the left one.
  const auto drags = [&] {
    const auto& calls = s.w->backend->calls();
    return std::count(calls.begin(), calls.end(), std::string("start_drag"));
  };
  press(s, 700, 16, SDL_BUTTON_RIGHT);
  EXPECT_EQ(drags(), 0) << "a right press does not move the window";
  press(s, 700, 16);
  EXPECT_EQ(drags(), 1);

  std::uint64_t cursor = 0;
  // Moves the cursor past whatever was sent so far, so the next count belongs to the press on the
  // minimise button alone.
  count_events(s.world(), cursor);
  press(s, 1211, 16);
  EXPECT_EQ(count_events(s.world(), cursor), 1U);

  const Entity close = s.one<CloseButton>();
  const auto colour = [&] { return s.world().get<eui::BackgroundColor>(close)->color; };
  s.w->move(1257, 16);
  s.frame();
  EXPECT_EQ(colour(), ui::widgets::Color::rgba(1, 1, 1, 0.10F));
  s.w->button(true);
  s.frame();
  EXPECT_EQ(colour(), ui::widgets::Color::rgba(1, 1, 1, 0.15F));
  // Release and move are queued together, so the button loses both the press and the hover before
  // its colour is read again.
  s.w->button(false);
  s.w->move(700, 300);
  s.frame();
  s.frame();
  EXPECT_EQ(colour(), ui::widgets::Color::transparent());
}

TEST(SiteLink, OpensTheSiteOncePerPressAndNeverUnderADialog) {
  std::vector<std::string> opened;
  // Captured by reference in the opener, so the same app can be switched between success and
  // failure.
  bool fail = false;
  ScreenApp s([&](engine::App& app) {
    app.insert_resource(UrlOpener{[&](const std::string& address) -> Expected<Ok, std::string> {
      if (fail) return unexpected(std::string("No such file or directory"));
      opened.push_back(address);
      return Ok{};
    }});
  });
  const Box logo = s.box<SiteLogoLink>();
  const int x = static_cast<int>((logo.left + logo.right) / 2);
  const int y = static_cast<int>((logo.top + logo.bottom) / 2);
  press(s, x, y);
  ASSERT_EQ(opened.size(), 1U);
  EXPECT_EQ(opened[0], orvix::build::k_site_url);

  fail = true;
  {
    // The capture lives just for this block, so the warning counted comes from this one press.
    log::Capture capture;
    press(s, x, y);
    const auto warns = capture.at(spdlog::level::warn, k_site_link_log_target);
    ASSERT_EQ(warns.size(), 1U);
    EXPECT_EQ(warns[0].message, "Failed to open " + std::string(orvix::build::k_site_url) +
                                    " in the browser: No such file or directory");
  }
  // Success is switched back on before the dialog opens. A failing opener records nothing either,
  // so otherwise the unchanged count would not prove that the press was blocked.
  fail = false;
  open_modal(s);
  press(s, x, y);
  EXPECT_EQ(opened.size(), 1U);
}

TEST(SiteLink, TheOpenerGetsTheAddressAloneAndOnlyTheStandardDescriptors) {
  char dir_template[] = "/tmp/orvix-opener-XXXXXX";
  ASSERT_NE(::mkdtemp(dir_template), nullptr);
  const std::filesystem::path dir = dir_template;
  const auto report = dir / "report";
  {
    // The block closes the script before it is run: its text has to be flushed, and Linux refuses
    // to execute a file that is still open for writing.
    std::ofstream script(dir / "xdg-open");
    // The script lists its open descriptors before it opens its own output file, so that one is
    // not counted. It writes to a temporary name and renames it, so the report appears complete or
    // not at all.
    script << "#!/usr/bin/python3\nimport os, sys\n"
              "fds = []\n"
              "for fd in range(256):\n    try:\n        os.fstat(fd)\n        fds.append(fd)\n    except OSError:\n"
              "        pass\n"
              "open(sys.argv[0] + '.tmp', 'w').write(repr(sys.argv[1:]) + '\\n' + repr(fds) + '\\n')\n"
              "os.rename(sys.argv[0] + '.tmp', '" << report.string() << "')\n";
  }
  std::filesystem::permissions(dir / "xdg-open", std::filesystem::perms::owner_all);
  // The script's folder goes in front of the usual path, so this xdg-open is found before an
  // installed one.
  locale::testing::ScopedEnv path("PATH", dir.string() + ":" + std::getenv("PATH"));
  // A descriptor some library left without close-on-exec must not reach the opener.
  const int leaked = ::open("/dev/null", O_RDONLY);
  // The space in the address shows that it arrives as one argument, not split by a shell.
  ASSERT_TRUE(open_in_browser("https://example.test/a b"));
  // The opener runs on its own, so its report is waited for, at most 500 × 10 ms = 5 s.
  for (int i = 0; i < 500 && !std::filesystem::exists(report); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ::close(leaked);
  std::ifstream in(report);
  std::string args, fds;
  std::getline(in, args);
  std::getline(in, fds);
  EXPECT_EQ(args, "['https://example.test/a b']");
  EXPECT_EQ(fds, "[0, 1, 2]");
  std::filesystem::remove_all(dir);

  // Without an opener on the path, the system's text comes back.
  locale::testing::ScopedEnv no_opener("PATH", dir.string());
  // The path now names just the removed folder, so the lookup ends with the system's error for a
  // missing file.
  const auto missing = open_in_browser("https://example.test/");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");
}

// The real screen with an adjustable filler at the end of the sidebar. Tests set the content
// height with content_of(), then scroll by wheel, pointer or set_offset() and read offset() and
// the thumb.
struct ScrollApp : ScreenApp {
  Entity wrapper;
  explicit ScrollApp(const std::function<void(engine::App&)>& before = {}) : ScreenApp(before) {
    wrapper = one<SidebarContentWrapper>();
    // Taller content than the 463.8 px viewport: the form and 1855.2 px more, five viewports.
    engine::Commands commands(world());
    // Spawned last, which is why content_of() can find the filler as the wrapper's last child.
    commands.entity(wrapper).with_children([](engine::ChildBuilder& c) {
      eui::Node tall;
      tall.height = eui::Val::px(0.0F);
      // Without this the flex layout could squeeze the filler to fit, and the content would not
      // overflow.
      tall.flex_shrink = 0.0F;
      c.spawn(tall);
    });
    commands.apply();
    frame();
  }
  /// The viewport and content heights now.
  std::pair<float, float> heights() {
    return scroll_content_height(world(), wrapper, world().get<eui::ComputedNode>(wrapper)->height, 1.0F);
  }
  /// Makes the content `times` viewports tall, or `extra` px taller than the viewport. The
  /// viewport itself grows a little once the content overflows (the spacer above it shrinks, as
  /// flex items do), so this settles in a few rounds.
  void content_of(float times, float extra = 0.0F) {
    const Entity tall = world().children(wrapper).back();
    for (int round = 0; round < 4; ++round) {
      const auto [v, c] = heights();
      const float own = world().get<eui::ComputedNode>(tall)->height;
      const float wanted = extra > 0.0F ? v + extra : v * times;
      // The filler takes up the difference between wanted and present content. With a viewport of
      // 463.8 px, five viewports are 2319 px; if the content is 600 px and the filler 0, it
      // becomes 1719 px. The next round corrects for the viewport having grown. A height below
      // zero is cut to zero.
      world().get_mut<eui::Node>(tall)->height = eui::Val::px(std::max(own + wanted - c, 0.0F));
      frame();
      frame();
    }
  }
  float offset() { return world().get<eui::ScrollPosition>(wrapper)->y; }
  // Writes the offset directly, then runs two frames so that the scrollbar has followed before a
  // test reads it.
  void set_offset(float y) {
    world().get_mut<eui::ScrollPosition>(wrapper)->y = y;
    frame();
    frame();
  }
  eui::Node thumb() { return *world().get<eui::Node>(one<SidebarScrollbarThumb>()); }
  bool track_shown() { return world().get<eui::Node>(one<SidebarScrollbarTrack>())->visibility != eui::Visibility::Hidden; }
  void wheel(eui::MouseWheel::Unit unit, float y) {
    // Sent straight to the event queue, so the pointer position is whatever the test last set.
    // Bypassing change detection keeps the send from marking the queue as changed.
    world().resource_mut<engine::Events<eui::MouseWheel>>().bypass_change_detection().send(eui::MouseWheel{unit, 0, y});
    frame();
  }
};

TEST(SidebarScroll, ScrollbarFollowsContentAndOffset) {
  ScrollApp s;
  struct Case {
    float times;
    bool shown;
    float height;
  };
  // Heights are percentages of the track, viewport over content: 463.8 / 464.4 is 99.87 % and one
  // fifth is 20 %. One twentieth would be 5 %, but the thumb does not go below 10 %. Half a pixel
  // of overflow does not show the bar, 0.6 px does.
  const Case cases[] = {{0.5F, false, 0}, {0.6F, true, 99.87F}, {5, true, 20}, {20, true, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.times);
    // Values below 1 are not factors but pixels of overflow, passed on as content_of()'s second
    // argument.
    if (c.times < 1.0F) {
      s.content_of(1.0F, c.times);
    } else {
      s.content_of(c.times);
    }
    EXPECT_EQ(s.track_shown(), c.shown);
    if (c.shown) {
      EXPECT_NEAR(s.thumb().height.value, c.height, 0.01F);
    }
  }
  s.content_of(5);
  // With five viewports of content the largest offset is four viewports, so the thumb, 20 % high,
  // starts at 80 % and ends at the track's bottom.
  s.set_offset(s.heights().first * 4);
  EXPECT_NEAR(s.thumb().inset.top.value, 80.0F, 0.01F);
}

TEST(SidebarScroll, WheelInLinesAndPixelsOnlyOverTheContentAndNeverUnderADialog) {
  ScrollApp s;
  s.content_of(5);
  s.w->move(177, 400);
  s.frame();
  // A negative amount scrolls down: one line is 36 px.
  s.wheel(eui::MouseWheel::Unit::Line, -1);
  EXPECT_NEAR(s.offset(), 36.0F, 0.01F);
  // Pixel amounts are not applied one to one: this −7 moves the content by 12 px, from 36 to 48.
  s.wheel(eui::MouseWheel::Unit::Pixel, -7);
  EXPECT_NEAR(s.offset(), 48.0F, 0.01F);
  // Five lines up would be 180 px, more than the 48 px scrolled, so the offset stops at zero.
  s.wheel(eui::MouseWheel::Unit::Line, 5);
  EXPECT_EQ(s.offset(), 0.0F) << "never above the top";
  s.w->move(700, 400);
  s.frame();
  s.wheel(eui::MouseWheel::Unit::Line, -1);
  EXPECT_EQ(s.offset(), 0.0F) << "the background area does not scroll the sidebar";
  // Back over the content before the dialog opens, so the dialog is the one reason left for the
  // wheel to do nothing.
  s.w->move(177, 400);
  open_modal(s);
  s.wheel(eui::MouseWheel::Unit::Line, -1);
  EXPECT_EQ(s.offset(), 0.0F) << "nothing scrolls under the picker";
}

TEST(SidebarScroll, TrackClickAndThumbDrag) {
  ScrollApp s;
  s.content_of(5);
  // The largest possible offset: what the content has beyond the viewport.
  const float range = s.heights().second - s.heights().first;
  const Box track = s.box<SidebarScrollbarTrack>();
  // A click at three quarters of the track.
  press(s, 339, static_cast<int>(track.top + (track.bottom - track.top) * 0.75F));
  // press() takes whole pixels, so the expected fraction repeats the truncation. For a track from
  // 100 and 463.8 px high, the point 447.85 becomes 447, a fraction of 347 / 463.8 = 0.748.
  const float three_quarters = (std::floor(track.top + (track.bottom - track.top) * 0.75F) - track.top) /
                               (track.bottom - track.top);
  EXPECT_NEAR(s.offset(), range * three_quarters, 0.5F);

  s.set_offset(0);
  const Box thumb = s.box<SidebarScrollbarThumb>();
  // Five pixels below the thumb's top edge, so the press grabs the thumb and is not a jump on the
  // track.
  const int y0 = static_cast<int>(thumb.top + 5);
  s.w->move(339, y0);
  s.w->button(true);
  s.frame();
  // The pointer also goes far off to the side, which must not end the drag; just the vertical
  // distance counts, as a share of the track's height.
  s.w->move(900, y0 + static_cast<int>(track.bottom - track.top));
  s.frame();
  EXPECT_NEAR(s.offset(), range * std::floor(track.bottom - track.top) / (track.bottom - track.top), 0.5F);
  EXPECT_TRUE(s.world().resource<widgets::AnyScrollbarDragging>()->dragging);
  s.w->move(900, 719);
  s.frame();
  EXPECT_NEAR(s.offset(), range, 0.01F) << "beyond the track stays at the end";
  s.w->button(false);
  s.frame();
  // The release has to clear the drag state, or later pointer moves would go on scrolling.
  EXPECT_FALSE(s.world().resource<library::SidebarScrollbarDragState>()->dragging);
}

// While a newer layout waits for its drawing (three frames at most), the wheel, a press on the
// track and a drag of the thumb act on the sidebar as the window shows it.
TEST(SidebarScroll, TheWheelMeetsTheContentAsShownWhileANewerLayoutWaits) {
  ScrollApp s(widgets::testing::add_slow_frames);
  s.content_of(5);
  s.w->move(177, 400);
  s.frame();
  s.w->slow_frames(true);
  // Moves the wrapper 300 px to the right in the layout, away from the pointer at x 177, while the
  // window still shows the earlier frame.
  s.world().get_mut<eui::Node>(s.wrapper)->margin.left = 300.0F;
  s.frame();
  // Makes sure the two layouts really disagree at the pointer; otherwise the wheel step below
  // would prove nothing.
  ASSERT_GT(s.box(s.wrapper).left, 177.0F) << "the newer layout has moved the content away";
  s.wheel(eui::MouseWheel::Unit::Line, -1);
  EXPECT_NEAR(s.offset(), 36.0F, 0.01F) << "the content is still under the pointer on screen";

  // Once drawing catches up, the shown layout is the moved one, so the same wheel step now misses
  // and the offset stays at 36.
  s.w->slow_frames(false);
  s.frame();
  s.wheel(eui::MouseWheel::Unit::Line, -1);
  EXPECT_NEAR(s.offset(), 36.0F, 0.01F) << "drawn where it went, it is no longer under the pointer";
}

TEST(SidebarScroll, ATrackPressJumpsByTheTrackAsShownWhileANewerLayoutWaits) {
  ScrollApp s(widgets::testing::add_slow_frames);
  s.content_of(5);
  // Range and track are measured before frames are slowed, so the expected offset is worked out
  // from the layout on screen.
  const float range = s.heights().second - s.heights().first;
  const Box track = s.box<SidebarScrollbarTrack>();
  s.w->slow_frames(true);
  // The newer layout starts the track 200 px lower: the point below is in both.
  s.world().get_mut<eui::Node>(s.one<SidebarScrollbarTrack>())->inset.top = eui::Val::px(200.0F);
  s.frame();
  const int y = static_cast<int>(track.top + (track.bottom - track.top) * 0.75F);
  press(s, 339, y);
  EXPECT_NEAR(s.offset(), range * (static_cast<float>(y) - track.top) / (track.bottom - track.top), 0.5F);
}

TEST(SidebarScroll, AThumbDragMovesByTheTrackAsShownWhileANewerLayoutWaits) {
  ScrollApp s(widgets::testing::add_slow_frames);
  s.content_of(5);
  const float range = s.heights().second - s.heights().first;
  const Box track = s.box<SidebarScrollbarTrack>();
  const Box thumb = s.box<SidebarScrollbarThumb>();
  const int y0 = static_cast<int>(thumb.top + 5);
  s.w->move(339, y0);
  s.w->button(true);
  s.frame();
  // The drag has to begin on the shown layout before the newer one arrives; without it the move
  // below would not scroll at all.
  ASSERT_TRUE(s.world().resource<library::SidebarScrollbarDragState>()->dragging);
  s.w->slow_frames(true);
  // The newer layout halves the track: the same move would scroll twice as far by it.
  s.world().get_mut<eui::Node>(s.one<SidebarScrollbarTrack>())->inset.top =
      eui::Val::px((track.bottom - track.top) / 2.0F);
  s.frame();
  // A move of 100 px is worth 100 / track height of the range, with the height measured before the
  // change.
  s.w->move(900, y0 + 100);
  s.frame();
  EXPECT_NEAR(s.offset(), range * 100.0F / (track.bottom - track.top), 0.5F);
  s.w->button(false);
  s.frame();
}

TEST(SidebarScroll, AFocusedInputHalfHiddenScrollsJustIntoView) {
  ScrollApp s;
  s.content_of(5);
  Entity password = Entity::null();
  for (Entity e : s.all<PasswordInput>()) password = e;
  ASSERT_FALSE(password.is_null());
  const Box before = s.box(password);
  const Box view = s.box(s.one<SidebarContentWrapper>());
  // Push the form down until the password input's middle sits on the viewport's bottom edge.
  s.world().get_mut<eui::Node>(s.world().children(s.one<SidebarContentWrapper>()).front())->margin.top =
      view.bottom - (before.top + before.bottom) / 2;
  // The new margin must be laid out before the input's position is read again.
  s.frame();
  s.frame();
  const Box cut = s.box(password);
  // Together with the next check this confirms that the input straddles the viewport's lower edge,
  // the case the test is about.
  ASSERT_GT(cut.bottom, view.bottom);
  ASSERT_LT(cut.top, view.bottom);
  s.world().insert(password, widgets::InputFocused{});
  s.frame();
  s.frame();
  // The scroll is exactly the part that sticks out, half the input here, so one 48 px high would
  // scroll 24 px. Centring it or moving it to the top would give a larger offset.
  EXPECT_NEAR(s.offset(), cut.bottom - view.bottom, 0.01F);
}

// Tests put their own channel into the loader and play the worker's part by sending on it.
struct PictureApp : ScreenApp {
  std::shared_ptr<net::BackgroundImageChannel> channel() {
    return world().resource<library::BackgroundImageLoader>()->receiver;
  }
  [[nodiscard]] bool decoding() {
    return world().resource<library::BackgroundImageLoader>()->decoding != nullptr;
  }
  /// Runs frames until the picture being decoded (on its own thread) is shown or refused;
  /// returns how many frames that took after this one.
  int frame_until_decoded() {
    // This first frame takes the messages and starts the decoding; it is not part of the returned
    // count.
    frame();
    int more = 0;
    // Bounded, so a decoder that never finishes makes the test fail instead of hang.
    for (int i = 0; i < 2000 && decoding(); ++i, ++more) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      frame();
    }
    return more;
  }
};

// A file that cannot be opened gives an empty vector.
std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

/// A PNG signature and header claiming `width` × 1 pixels, without pixel data.
std::vector<std::uint8_t> png_header(std::uint32_t width) {
  std::vector<std::uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  // The width goes in with its highest byte first: 9000 is 0x2328 and becomes 0, 0, 0x23, 0x28.
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(width >> shift));
  for (std::uint8_t v : {0, 0, 0, 1, 8, 6, 0, 0, 0}) b.push_back(v);
  for (int i = 0; i < 4; ++i) b.push_back(0);
  return b;
}

TEST(BackgroundPicture, NewestPictureOfAFrameAndTheFailures) {
  namespace msg = net::background_message;
  PictureApp s;
  const auto logo = file_bytes(orvix::testing::source_dir() / "assets" / "images" / "logo.png");
  ASSERT_FALSE(logo.empty());
  // No worker is attached to this channel, so what the loader receives is just what the test
  // sends.
  auto channel = std::make_shared<net::BackgroundImageChannel>();
  s.world().resource_mut<library::BackgroundImageLoader>()->receiver = channel;
  const auto shown = [&]() -> eui::ImageHandle {
    const auto* image = s.world().get<eui::ImageNode>(s.one<BackgroundImageContainer>());
    return image ? image->image : nullptr;
  };
  {
    SCOPED_TRACE("cached and new picture in one frame");
    log::Capture capture;
    // These bytes are no picture and would cause a warning if decoded, so the missing warning
    // shows that a newer picture in the same frame replaces an older one.
    channel->send(msg::Image{{'n', 'o', 't'}});
    channel->send(msg::Image{logo});
    s.frame_until_decoded();
    s.frame();
    EXPECT_TRUE(capture.at(spdlog::level::warn, k_login_systems_log_target).empty()) << "the first was never decoded";
    EXPECT_EQ(capture.find("Background image loaded successfully").size(), 1U);
    ASSERT_TRUE(shown());
    EXPECT_EQ(shown(), s.world().resource<library::BackgroundImageLoader>()->image);
  }
  // Kept to show that neither a failed picture nor the worker's end changes what is displayed.
  const eui::ImageHandle first = shown();
  struct Bad {
    const char* name;
    msg::Image image;
  };
  // One picture has bytes no decoder accepts; the other has a header that claims a width of 9000
  // px. Both have to end in a single warning.
  for (const Bad& bad : {Bad{"corrupt", msg::Image{{1, 2, 3, 4}}}, Bad{"9000 px", msg::Image{png_header(9000)}}}) {
    SCOPED_TRACE(bad.name);
    log::Capture capture;
    channel->send(bad.image);
    s.frame_until_decoded();
    const auto warns = capture.at(spdlog::level::warn, k_login_systems_log_target);
    ASSERT_EQ(warns.size(), 1U);
    // rfind with position 0 matches at the start only, so this tests the prefix and leaves the
    // decoder's own wording open.
    EXPECT_EQ(warns[0].message.rfind("Failed to decode background image: ", 0), 0U) << warns[0].message;
    EXPECT_EQ(shown(), first) << "the picture shown stays";
  }
  {
    SCOPED_TRACE("checked, a failure and the worker's end");
    log::Capture capture;
    channel->send(msg::Checked{});
    channel->send(msg::NotChecked{"timed out"});
    {
      // The flag is set under the lock, as a worker would, after its last message. The frame below
      // therefore handles both messages before it lets go of the receiver.
      std::lock_guard lock(channel->mutex);
      channel->sender_done = true;
    }
    s.frame();
    EXPECT_TRUE(s.world().resource<library::BackgroundImageLoader>()->checked_games.contains(
        packages::GameId::Vantorel));
    const auto warns = capture.at(spdlog::level::warn, k_login_systems_log_target);
    ASSERT_EQ(warns.size(), 1U);
    EXPECT_EQ(warns[0].message, "Background image not checked: timed out");
    EXPECT_FALSE(s.world().resource<library::BackgroundImageLoader>()->receiver);
    EXPECT_EQ(shown(), first);
  }
}

TEST(BackgroundPicture, DecodedOffTheFrameWithTheWorkersOrderKept) {
  namespace msg = net::background_message;
  PictureApp s;
  const auto logo = file_bytes(orvix::testing::source_dir() / "assets" / "images" / "logo.png");
  auto channel = std::make_shared<net::BackgroundImageChannel>();
  s.world().resource_mut<library::BackgroundImageLoader>()->receiver = channel;
  const auto shown = [&] {
    return s.world().get<eui::ImageNode>(s.one<BackgroundImageContainer>()) != nullptr;
  };
  log::Capture capture;
  channel->send(msg::Image{logo});
  // Just one frame and no waiting, so the state between arrival and display can be seen.
  s.frame();
  EXPECT_FALSE(shown()) << "the frame in which the picture arrives does not decode it";
  EXPECT_TRUE(s.decoding());
  // Sent while the picture is decoded: acted on after it, as the worker sent them.
  channel->send(msg::NotChecked{"timed out"});
  {
    // The end is already marked while the decoding goes on, so a loader that dropped the channel
    // at once would lose the message sent above.
    std::lock_guard lock(channel->mutex);
    channel->sender_done = true;
  }
  s.frame_until_decoded();
  s.frame();
  EXPECT_TRUE(shown());
  EXPECT_FALSE(s.channel()) << "the worker's end was taken after the picture";
  std::vector<std::string> lines;
  // Keeps just the lines of this log target, in order, so the comparison checks the sequence as
  // well as the text.
  for (const auto& line : capture.lines())
    if (line.target == k_login_systems_log_target) lines.push_back(line.message);
  EXPECT_EQ(lines, (std::vector<std::string>{"Background image loaded successfully",
                                             "Background image not checked: timed out"}));
}

TEST(BackgroundPicture, WorkerStartAndItsFailure) {
  {
    ScreenApp s([](engine::App& app) {
      shell::ServerConfig server;
      server.host = "  \t ";
      app.insert_resource(server);
    });
    // An ASSERT, because the lines below index the first job.
    ASSERT_EQ(s.jobs.size(), 1U);
    EXPECT_FALSE(s.jobs[0].server.has_value()) << "a host of spaces is no server";
    EXPECT_TRUE(s.jobs[0].ask_server);
    EXPECT_EQ(s.jobs[0].game, "vantorel");
    EXPECT_EQ(s.jobs[0].cache_file.filename(), "vantorel-background.img");
    EXPECT_EQ(s.jobs[0].cache_file.parent_path().filename(), "cache");
    EXPECT_TRUE(s.world().resource<library::BackgroundImageLoader>()->mark_checked);
  }
  {
    // The capture comes before the app, since the worker is started while the app is being built.
    log::Capture capture;
    ScreenApp s([](engine::App& app) {
      library::BackgroundImageLoader loader;
      loader.checked_games.insert(packages::GameId::Vantorel);
      app.insert_resource(std::move(loader));
      // ScreenApp calls this function after it has put in its recording starter, so this failing
      // one replaces it.
      app.insert_resource(BackgroundWorkerStarter{[](net::BackgroundImageJob) -> Expected<Ok, std::string> {
        return unexpected(std::string("Resource temporarily unavailable"));
      }});
    });
    const auto warns = capture.at(spdlog::level::warn, k_screen_log_target);
    ASSERT_EQ(warns.size(), 1U);
    EXPECT_EQ(warns[0].message, "Background image worker not started: Resource temporarily unavailable");
    EXPECT_FALSE(s.world().resource<library::BackgroundImageLoader>()->receiver);
    // The game counted as checked before, and a worker that never ran must not leave a pending
    // mark behind.
    EXPECT_FALSE(s.world().resource<library::BackgroundImageLoader>()->mark_checked);
    EXPECT_EQ(s.all<LoginScreen>().size(), 1U) << "the screen is built anyway";
  }
  {
    // A second build in one run: the picture was checked, so the server is not asked again.
    ScreenApp s([](engine::App& app) {
      library::BackgroundImageLoader loader;
      loader.checked_games.insert(packages::GameId::Vantorel);
      app.insert_resource(std::move(loader));
    });
    // The job is still started for a checked game; just the question to the server is left out.
    ASSERT_EQ(s.jobs.size(), 1U);
    EXPECT_FALSE(s.jobs[0].ask_server);
  }
}

}  // namespace
}  // namespace orvix::launcher::ui::screen
