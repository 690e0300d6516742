// The screen's real background worker against the test game server: the server's picture is
// fetched, cached under the data folder, shown, and the game recorded as checked.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "game_messages.hpp"
#include "orvix/engine/log.hpp"
#include "screen_app.hpp"
#include "src/shell/config.hpp"
#include "src/ui/screen/background_picture.hpp"

namespace orvix::launcher::ui::screen {
namespace {

TEST(BackgroundWorker, TheServersPictureIsCachedShownAndChecked) {
  char data_template[] = "/tmp/orvix-data-XXXXXX";
  ASSERT_NE(::mkdtemp(data_template), nullptr);
  const std::filesystem::path data = data_template;
  locale::testing::ScopedEnv data_home("XDG_DATA_HOME", data.string());
  std::ifstream in(orvix::testing::source_dir() / "assets" / "images" / "logo.png", std::ios::binary);
  const std::vector<std::uint8_t> picture{std::istreambuf_iterator<char>(in), {}};
  orvix::testing::GameServer server;
  server.set_responder(orvix::testing::background_responder({picture}));

  log::Capture capture;
  testing::ScreenApp s(
      [&](engine::App& app) {
        shell::ServerConfig config;
        config.host = " 127.0.0.1 ";
        config.port = server.port();
        app.insert_resource(config);
      },
      true);
  // The worker and the picture's decoding run on threads of their own: wait for both in real
  // time, boundedly.
  const auto busy = [&] {
    const auto& loader = *s.world().resource<library::BackgroundImageLoader>();
    return loader.receiver || loader.decoding;
  };
  for (int i = 0; i < 1000 && busy(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    s.frame();
  }
  const auto& loader = *s.world().resource<library::BackgroundImageLoader>();
  EXPECT_FALSE(loader.receiver) << "the worker ended and its queue was drained";
  EXPECT_TRUE(loader.checked_games.contains(packages::GameId::Vantorel));
  ASSERT_TRUE(loader.image);
  EXPECT_EQ(loader.image->pixels().width, 256U);
  const auto* shown = s.world().get<engine::ui::ImageNode>(s.one<BackgroundImageContainer>());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->image, loader.image);
  EXPECT_EQ(capture.find("Background image loaded successfully").size(), 1U);
  std::ifstream cached(data / "Orvix" / "cache" / "vantorel-background.img", std::ios::binary);
  EXPECT_EQ(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(cached), {}), picture);
  std::filesystem::remove_all(data);
}

}  // namespace
}  // namespace orvix::launcher::ui::screen
