/*
 * Runs commands one at a time in a coroutine on a single worker thread, between two locked queues.
 * A sender appends a command and posts a cancel of the wake timer; the coroutine takes the
 * command, runs it and queues the outcome for the frame loop to pick up. An unreachable outcome
 * keeps the command for another attempt until a newer command replaces it. Destroying the runtime
 * closes the command queue first, then stops and joins the thread.
 */
#include "src/net/network_client.hpp"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include <thread>

#include "orvix/engine/log.hpp"
#include "src/net/commands.hpp"
#include "src/net/connection_task.hpp"

namespace orvix::launcher::net {

namespace detail {

// Commands wait in a locked deque; a wake-up posted to the runtime cancels the task's wait
// timer, which is only ever touched on the runtime's thread.
struct CommandChannel {
  std::mutex mutex;
  std::deque<NetworkCommand> items;
  bool closed = false;
  // Both belong to the runtime; cleared (under the lock) before it goes.
  asio::io_context* io = nullptr;
  asio::steady_timer* wake = nullptr;
};

struct Runtime {
  // Declared first so that it is destroyed last: the work guard and the timer below both refer to
  // it.
  asio::io_context io{1};
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
  asio::steady_timer wake{io};
  std::shared_ptr<CommandChannel> commands = std::make_shared<CommandChannel>();
  std::thread thread;
  Runtime() {
    commands->io = &io;
    commands->wake = &wake;
  }
  ~Runtime() {
    {
      // Closing under the lock means a concurrent send either posts while io is still alive or
      // sees closed and gets its command back.
      std::lock_guard lock(commands->mutex);
      commands->closed = true;
      commands->io = nullptr;
      commands->wake = nullptr;
    }
    work.reset();
    io.stop();
    if (thread.joinable()) thread.join();
  }
};

}  // namespace detail

namespace {

enum class WaitEnd { Command, TimedOut, Closed };

// The next command, waiting at most `limit` (forever without one).
asio::awaitable<std::pair<WaitEnd, std::optional<NetworkCommand>>> next_command(
    detail::CommandChannel& channel, std::optional<std::chrono::milliseconds> limit) {
  // Fixed once, so an early wake-up does not extend the wait: with a 15000 ms limit and a cancel
  // after 4000 ms, the timer is set again for the remaining 11000 ms.
  auto deadline = limit ? std::chrono::steady_clock::now() + *limit : std::chrono::steady_clock::time_point::max();
  for (;;) {
    {
      std::lock_guard lock(channel.mutex);
      if (!channel.items.empty()) {
        NetworkCommand command = std::move(channel.items.front());
        channel.items.pop_front();
        co_return std::pair{WaitEnd::Command, std::optional<NetworkCommand>(std::move(command))};
      }
      if (channel.closed) co_return std::pair{WaitEnd::Closed, std::optional<NetworkCommand>()};
    }
    asio::steady_timer* wake = nullptr;
    {
      std::lock_guard lock(channel.mutex);
      wake = channel.wake;
    }
    if (wake == nullptr) co_return std::pair{WaitEnd::Closed, std::optional<NetworkCommand>()};
    wake->expires_at(deadline);
    // A cancel posted after the queue check cannot be lost: it runs on this same thread, so only
    // once the coroutine has suspended here. An error means the wait was cancelled, so the loop
    // looks at the queue again; a stale cancel for a command already taken just goes round once
    // more.
    auto [error] = co_await wake->async_wait(asio::experimental::as_tuple(asio::use_awaitable));
    if (!error) co_return std::pair{WaitEnd::TimedOut, std::optional<NetworkCommand>()};
  }
}

asio::awaitable<void> connection_task(std::shared_ptr<detail::CommandChannel> commands,
                                      std::shared_ptr<detail::ResponseChannel> responses,
                                      std::shared_ptr<std::atomic<bool>> retrying, CommandRunner run) {
  // Lives across commands, since VerifyLoginCode and others carry no host or port and follow a
  // command that set the server.
  FlowContext flow;
  for (;;) {
    auto [end, next] = co_await next_command(*commands, std::nullopt);
    if (end == WaitEnd::Closed) co_return;
    NetworkCommand pending = std::move(*next);
    for (;;) {
      std::optional<AuthNetworkResponse> outcome;
      try {
        // Passed as an lvalue so that pending keeps its value for a retry.
        outcome = co_await run(pending, flow);
      } catch (const std::exception& e) {
        orvix::log::get(k_vantorel_log_target)->error("Vantorel: request failed: {}", e.what());
        outcome = response::NetworkError{e.what()};
      }
      if (!outcome) break;
      bool unreachable = std::holds_alternative<response::Retrying>(*outcome);
      {
        std::lock_guard lock(responses->mutex);
        responses->items.push_back(std::move(*outcome));
      }
      if (!unreachable) break;
      retrying->store(true);
      // A command arriving during the wait ends it at once and replaces the pending one, which is
      // then not retried; a Disconnect only drops the pending one and does not reach run.
      auto [wait_end, superseding] = co_await next_command(*commands, network_limits().retry);
      retrying->store(false);
      if (wait_end == WaitEnd::TimedOut) {
        orvix::log::get(k_vantorel_log_target)->info("Vantorel: retrying the pending request");
        continue;
      }
      if (wait_end == WaitEnd::Closed) co_return;
      if (std::holds_alternative<command::Disconnect>(*superseding)) break;
      pending = std::move(*superseding);
    }
  }
}

}  // namespace

Expected<Ok, NetworkCommand> CommandSender::send(NetworkCommand command) const {
  {
    std::lock_guard lock(channel_->mutex);
    if (channel_->closed) return unexpected(std::move(command));
    channel_->items.push_back(std::move(command));
    if (channel_->io) asio::post(*channel_->io, [wake = channel_->wake] { wake->cancel(); });
  }
  return Ok{};
}

std::optional<AuthNetworkResponse> ResponseReceiver::try_receive() {
  std::lock_guard lock(channel_->mutex);
  if (channel_->items.empty()) return std::nullopt;
  AuthNetworkResponse out = std::move(channel_->items.front());
  channel_->items.pop_front();
  return out;
}

Expected<NetworkClient, std::string> start_network_client(CommandRunner runner) {
  try {
    auto runtime = std::make_shared<detail::Runtime>();
    auto responses = std::make_shared<detail::ResponseChannel>();
    auto retrying = std::make_shared<std::atomic<bool>>(false);
    asio::co_spawn(runtime->io, connection_task(runtime->commands, responses, retrying, std::move(runner)),
                   [](std::exception_ptr) {});
    // Captures the bare io pointer: a shared runtime held here would keep itself alive, and its
    // destructor, which ends run(), would never start.
    runtime->thread = std::thread([io = &runtime->io] {
      try {
        io->run();
      } catch (...) {
      }
    });
    auto locked = std::make_shared<NetworkClient::LockedResponses>(ResponseReceiver(responses));
    return NetworkClient{CommandSender(runtime->commands), std::move(locked), std::move(retrying), std::move(runtime)};
  } catch (const std::exception& e) {
    return unexpected(std::string(e.what()));
  }
}

Expected<NetworkClient, std::string> start_network_client() {
  return start_network_client([](NetworkCommand command, FlowContext& flow) { return run_command(std::move(command), flow); });
}

}  // namespace orvix::launcher::net
