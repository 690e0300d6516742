/*
 * Pins the order of the task variant's alternatives at compile time, then checks the queue with
 * four concurrent senders, after a move of its owner and after its receiver is gone.
 */
#include "src/packages/game_task.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <type_traits>

namespace orvix::launcher::packages {
namespace {

static_assert(std::is_move_constructible_v<GameTasks>, "resources are moved into the world");
static_assert(std::variant_size_v<GameTask> == 7);
static_assert(std::is_same_v<std::variant_alternative_t<0, GameTask>, ManifestFetched>);
static_assert(std::is_same_v<std::variant_alternative_t<6, GameTask>, LauncherUpdateFinished>);

TEST(GameTasks, FirstInFirstOutAcrossThreadsAndSendsDroppedOnceTheReceiverIsGone) {
  GameTasks tasks;
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([sender = tasks.sender, w] {
      // Packs sender and sequence number into one float, exact at this size: 2057 unpacks below to
      // sender 2, message 57.
      for (int i = 0; i < 100; ++i) sender.send(DownloadProgress{GameId::Vantorel, float(w * 1000 + i)});
    });
  }
  for (auto& t : workers) t.join();
  std::vector<int> last(4, -1);
  int count = 0;
  while (auto task = tasks.try_recv()) {
    float p = std::get<DownloadProgress>(*task).progress;
    int w = int(p) / 1000, i = int(p) % 1000;
    EXPECT_GT(i, last[w]) << "each sender's messages keep their order";
    last[w] = i;
    ++count;
  }
  // With each sender's numbers strictly rising within 0 to 99, a total of 400 means none was lost
  // or repeated.
  EXPECT_EQ(count, 400);

  GameTaskSender orphan = tasks.sender;
  GameTasks moved = std::move(tasks);
  EXPECT_TRUE(orphan.send(LauncherUpdateProgress{0.5f}));
  EXPECT_TRUE(moved.try_recv().has_value());
  moved.receiver.reset();
  EXPECT_FALSE(orphan.send(LauncherUpdateProgress{1.0f}));
}

}  // namespace
}  // namespace orvix::launcher::packages
