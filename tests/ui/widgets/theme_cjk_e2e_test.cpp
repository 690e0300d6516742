// A bound label on a real window under Xvfb, with Japanese saved as the language: the screenshot
// must show the label drawn in the system CJK font (as the headless renderer draws that text in
// that font), not the theme face's boxes.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "ci_gate.hpp"
#include "orvix/engine/platform/headless_backend.hpp"
#include "orvix/engine/platform/platform_plugin.hpp"
#include "orvix/engine/platform/sdl_backend.hpp"
#include "orvix/engine/ui/plugin.hpp"
#include "orvix/engine/ui/text.hpp"
#include "src/locale/locale_cjk.hpp"
#include "src/locale/locale_plugin.hpp"
#include "src/locale/locale_store.hpp"
#include "src/ui/widgets/theme.hpp"
#include "build_paths.hpp"

namespace orvix::launcher::ui::widgets {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using engine::App;
using engine::ui::Color;
using engine::ui::FontHandle;

// Starts a private X server, runs an app with the SDL backend and the locale plugin on it, and
// photographs its window with command-line tools until the label has ink. The text the label ended
// up with is then drawn headlessly twice, once per font file, and the screenshot is compared with
// both drawings pixel by pixel. That comparison holds because both paths take the window size,
// label node and text style from the same constants and helpers. The environment and the saved
// language are set before the backend and plugins are created.
constexpr int k_width = 320, k_height = 120;
// Ends at x = 300 and y = 100, so it lies inside the 320 x 120 window; it covers 280 * 80 = 22400
// pixels.
constexpr SDL_Rect k_label{20, 20, 280, 80};
constexpr const char* k_title = "Orvix CJK Label Check";
constexpr const char* k_cjk_font = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// Xvfb on a display it picks itself; stopped when the object goes.
class Xvfb {
 public:
  // Blocks until Xvfb reports its display number. On failure `display_` stays empty, which the
  // caller must check.
  Xvfb() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      // Only the write end, made inheritable here, reaches Xvfb.
      ::fcntl(fds[1], F_SETFD, 0);
      const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
      ::dup2(null, 1);
      ::dup2(null, 2);
      const std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp", nullptr);
      ::_exit(127);
    }
    ::close(fds[1]);
    // The parent has closed its write end, so a child that dies gives end of file here instead of
    // a hang. The 10 s limit applies to each character, and a reply of "99\n" becomes ":99".
    pollfd p{fds[0], POLLIN, 0};
    std::string number;
    char c = 0;
    while (::poll(&p, 1, 10000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  // A failed exec also leaves a positive `pid_`, so that child is reaped here too; only a missing
  // or failed fork is skipped.
  ~Xvfb() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // A copy would signal and wait for the same process a second time.
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  [[nodiscard]] const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Gives the command's standard output with its line feeds. The exit status is dropped, and a
// failed `popen` looks the same as a command that printed nothing.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "re")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  return out;
}

engine::ui::Node label_node() {
  engine::ui::Node n;
  n.position = engine::ui::PositionType::Absolute;
  n.inset.left = engine::ui::Val::px(static_cast<float>(k_label.x));
  n.inset.top = engine::ui::Val::px(static_cast<float>(k_label.y));
  n.width = engine::ui::Val::px(static_cast<float>(k_label.w));
  n.height = engine::ui::Val::px(static_cast<float>(k_label.h));
  return n;
}

engine::ui::Text label_text(std::string text, FontHandle font) {
  return engine::ui::Text::plain(std::move(text), std::move(font), 40, Color::white());
}

// The label's pixels as 0xRRGGBBAA, one per pixel of `k_label`.
using Pixels = std::vector<std::uint32_t>;

// Draws one frame and reads the label row by row, the same order as `screenshot_pixels`, so equal
// indexes mean equal positions.
Pixels headless_rendering(const std::string& text, const fs::path& font_file) {
  engine::platform::WindowSettings settings;
  settings.width = k_width;
  settings.height = k_height;
  auto backend = std::make_shared<engine::platform::HeadlessBackend>(settings);
  App app;
  app.use_virtual_clock();
  app.add_plugin(engine::platform::PlatformPlugin{settings, backend});
  app.add_plugin(engine::ui::UiPlugin{});
  auto& assets = app.world().resource_ref<engine::ui::UiAssets>();
  // Opened as the launcher opens its CJK font.
  auto font = assets.font_from_file(font_file, 0);
  EXPECT_TRUE(font) << font_file;
  app.world().spawn(label_node(), label_text(text, font ? *font : nullptr));
  app.update();
  Pixels out;
  for (int y = k_label.y; y < k_label.y + k_label.h; ++y)
    for (int x = k_label.x; x < k_label.x + k_label.w; ++x) out.push_back(backend->pixel(x, y));
  return out;
}

// Returns no pixels when the file cannot be loaded or converted, or is smaller than 300 x 100. The
// conversion puts red in the top byte whatever the PNG's own format; `pitch` counts bytes, hence
// the division by 4 to step in pixels.
Pixels screenshot_pixels(const fs::path& png) {
  Pixels out;
  SDL_Surface* loaded = IMG_Load(png.c_str());
  if (!loaded) return out;
  SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA8888, 0);
  SDL_FreeSurface(loaded);
  if (!s) return out;
  if (s->w >= k_label.x + k_label.w && s->h >= k_label.y + k_label.h) {
    for (int y = k_label.y; y < k_label.y + k_label.h; ++y)
      for (int x = k_label.x; x < k_label.x + k_label.w; ++x)
        out.push_back(static_cast<const std::uint32_t*>(s->pixels)[y * (s->pitch / 4) + x]);
  }
  SDL_FreeSurface(s);
  return out;
}

// Pixels whose brightness differs by more than a quarter of the range.
std::size_t differing(const Pixels& a, const Pixels& b) {
  // An empty screenshot thus counts as wholly different rather than as a match.
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only the top byte, red, is compared, which is enough for white text. Values of 200 and 130
    // differ by 70 and count; 200 and 136 differ by exactly 64 and do not.
    const int da = static_cast<int>(a[i] >> 24), db = static_cast<int>(b[i] >> 24);
    if (std::abs(da - db) > 64) ++n;
  }
  return n;
}

// Counts pixels with red above 128, the bright part of the white glyphs.
std::size_t ink(const Pixels& p) {
  std::size_t n = 0;
  for (const auto px : p) n += (px >> 24) > 128;
  return n;
}

TEST(CjkLabelOnScreen, JapaneseLabelShowsCjkGlyphs) {
  // Each missing tool is printed with a leading space, so the result is empty when all are present
  // and otherwise joins straight onto the message.
  if (const std::string missing = run("for t in Xvfb import xdotool; do command -v $t >/dev/null || printf ' %s' $t; done");
      !missing.empty())
    ORVIX_SKIP_FOR_MISSING("needs Xvfb, ImageMagick's import and xdotool; not found:" + missing);
  if (!fs::exists(k_cjk_font)) ORVIX_SKIP_FOR_MISSING("fonts-noto-cjk is not installed");
  Xvfb xvfb;
  ASSERT_FALSE(xvfb.display().empty()) << "Xvfb did not start";
  // Set before SDL starts; no other thread exists yet.
  ::setenv("DISPLAY", xvfb.display().c_str(), 1);
  ::setenv("SDL_VIDEODRIVER", "x11", 1);
  ::setenv("SDL_RENDER_DRIVER", "software", 1);
  ::setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);

  // Japanese is the saved language, so the label starts in it.
  char tmpl[] = "/tmp/orvix-cjk-e2e-XXXXXX";
  // `mkdtemp` writes the final name into `tmpl`, which is why `root` is taken from it afterwards.
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const fs::path root = tmpl;
  ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);
  ::unsetenv("WINDIR");
  locale::save_language(locale::Language::Japanese);

  const fs::path montserrat = orvix::testing::source_dir() / "assets" / k_font_regular_path;
  std::string shown;
  Pixels shot;
  {
    engine::platform::WindowSettings settings;
    settings.title = k_title;
    settings.width = k_width;
    settings.height = k_height;
    settings.decorations = false;
    auto backend = engine::platform::make_sdl_backend(settings);
    App app;
    app.add_plugin(engine::platform::PlatformPlugin{settings, backend});
    app.add_plugin(engine::ui::UiPlugin{});
    app.add_plugin(locale::LocalePlugin{});
    auto& assets = app.world().resource_ref<engine::ui::UiAssets>();
    const FontHandle latin = assets.load_font(montserrat);
    assets.wait_all();
    // The text starts empty and only the `Tr` key names the message, so whatever appears later was
    // put there by the app's systems.
    const auto label =
        app.world().spawn(label_node(), label_text("", latin), locale::Tr{"language-picker-title"});

    const auto deadline = std::chrono::steady_clock::now() + 20s;
    const fs::path png = root / "shot.png";
    // The window may not be mapped or painted in the first rounds, so each round draws a frame and
    // tries again. The deadline is checked only between rounds.
    while (std::chrono::steady_clock::now() < deadline) {
      app.update();
      // The window loop shows the window after its first frame; this test drives frames itself.
      backend->show();
      const std::string id = run(std::string("xdotool search --name '") + k_title + "' 2>/dev/null | head -n 1");
      if (id.empty()) continue;
      // The id is cut at its line feed, which would otherwise end the shell command before the
      // output path.
      run("import -window " + id.substr(0, id.find('\n')) + " " + png.string() + " 2>/dev/null");
      shot = screenshot_pixels(png);
      // A blank or failed shot gives too little ink and leads to another round.
      if (ink(shot) > 100) break;
    }
    const auto* text = app.world().get<engine::ui::Text>(label);
    ASSERT_NE(text, nullptr);
    // Copied into a string because the label's text goes away with the app at the end of this
    // block.
    shown = std::string(text->spans.at(0).text.view());
    // The label was spawned without this component, so finding it shows that the app added it.
    EXPECT_NE(app.world().get<locale::LatinFont>(label), nullptr);
  }
  std::error_code ec;
  fs::remove_all(root, ec);

  EXPECT_EQ(shown, "言語");
  ASSERT_GT(ink(shot), 100u) << "nothing drawn on the screen";
  const Pixels cjk = headless_rendering(shown, k_cjk_font);
  const Pixels boxes = headless_rendering(shown, montserrat);
  // Guards the reference itself: with a blank one, the last check's threshold, a quarter of its
  // ink, would drop to zero.
  ASSERT_GT(ink(cjk), 100u);
  // Same glyphs as the CJK font draws them, and clearly not what the theme face draws.
  EXPECT_LT(differing(shot, cjk), cjk.size() / 100) << "the screen differs from the CJK rendering";
  // The threshold scales with the glyphs: a reference with 4000 ink pixels needs more than 1000
  // differing ones. The check above allows fewer than 22400 / 100 = 224.
  EXPECT_GT(differing(shot, boxes), ink(cjk) / 4) << "the screen looks like the theme face's rendering";
}

}  // namespace
}  // namespace orvix::launcher::ui::widgets
