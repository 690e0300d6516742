// The frame that first shows the background picture: the headless launcher screen (e-mail form,
// SDL's software renderer, 1280 × 720) gets the demo's picture from the worker's channel, the
// picture is decoded on its thread, and the frames from the one that shows it on are timed.
//   picture_frame PICTURE [RUNS]
// PICTURE is a PNG or JPEG, for instance the build's demo/background.png. Prints, per run, the frame that
// showed the picture and the longest of the 30 after it, then the medians. For a profile, run it under
// `valgrind --tool=callgrind --collect-atstart=no --toggle-collect=timed_frame`: only the
// frames that show the picture are counted. With ORVIX_PICTURE_SHOT=FILE the first run's
// window, the picture shown, is written to FILE as a PNG.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "tests/ui/screen/screen_app.hpp"

namespace {

using namespace orvix::launcher;
using ui::screen::testing::ScreenApp;
namespace msg = net::background_message;

/// One frame, timed; a function of its own so that a profiler can be told to count it alone.
[[gnu::noinline]] double timed_frame(ScreenApp& s) {
  const auto start = std::chrono::steady_clock::now();
  s.frame();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: picture_frame PICTURE [RUNS]\n");
    return 2;
  }
  const std::filesystem::path picture = argv[1];
  const int runs = argc > 2 ? std::atoi(argv[2]) : 10;
  std::ifstream in(picture, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  if (bytes.empty()) {
    std::fprintf(stderr, "no picture at %s\n", picture.c_str());
    return 1;
  }
  std::vector<double> shown;
  std::vector<double> after;
  for (int run = 0; run < runs; ++run) {
    ScreenApp s;
    for (int i = 0; i < 30; ++i) s.frame();
    auto channel = std::make_shared<net::BackgroundImageChannel>();
    s.world().resource_mut<library::BackgroundImageLoader>()->receiver = channel;
    channel->send(msg::Image{bytes});
    s.frame();  // takes the picture and starts its decoding
    auto& loader = s.world().resource_ref<library::BackgroundImageLoader>();
    while (loader.decoding && loader.decoding->wait_for(std::chrono::seconds(0)) != std::future_status::ready)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto redraws = s.world().resource<orvix::engine::ui::UiStats>()->redraws;
    shown.push_back(timed_frame(s));
    if (s.world().resource<orvix::engine::ui::UiStats>()->redraws == redraws)
      std::fprintf(stderr, "no redraw?\n");
    double longest = 0.0;
    for (int i = 0; i < 30; ++i) {
      const auto start = std::chrono::steady_clock::now();
      s.frame();
      longest = std::max(
          longest,
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    after.push_back(longest);
    if (const char* shot = std::getenv("ORVIX_PICTURE_SHOT"); shot && run == 0)
      (void)s.w->backend->save_png(shot);
    std::printf("run %d: showing frame %.2f ms, longest after %.2f ms\n", run + 1, shown.back(), longest);
  }
  std::printf("median: showing frame %.2f ms, longest after %.2f ms\n", median(shown), median(after));
  return 0;
}
