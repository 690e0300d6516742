// What a system sees while it runs: the world, the command queue, its own local state and the
// tick of its previous run. Owns nothing beyond references for the duration of one run.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>

#include "orvix/engine/ecs/commands.hpp"
#include "orvix/engine/ecs/events.hpp"
#include "orvix/engine/ecs/query.hpp"
#include "orvix/engine/ecs/state.hpp"
#include "orvix/engine/ecs/world.hpp"

namespace orvix::engine {

/// The context of one system run. `added`/`changed` filters and the resource change helpers
/// compare with `last_run()`: the tick of this system's previous run (0 before its first run,
/// so a first run sees everything as added and changed).
class SystemContext {
 public:
  SystemContext(World& world, Commands& commands, Tick last_run, SystemLocals& locals)
      : world(world), commands(commands), last_run_(last_run), locals_(&locals) {}

  World& world;
  Commands& commands;

  [[nodiscard]] Tick last_run() const { return last_run_; }

  /// State of this system kept between its runs, one value per type, default-constructed.
  /// Copyable: the check of a skipped frame runs the system on copies of its locals.
  template <class T>
  T& local() {
    static_assert(std::is_copy_constructible_v<T>,
                  "a system's local must be copyable: the skipped-run check runs the system on a copy");
    const std::size_t index = type_index<T>();
    for (auto& local : *locals_)
      if (local.type == index) return *static_cast<T*>(local.value.get());
    const auto copy = [](const void* value) -> std::shared_ptr<void> {
      return std::make_shared<T>(*static_cast<const T*>(value));
    };
    locals_->push_back({index, std::make_shared<T>(), copy});
    return *static_cast<T*>(locals_->back().value.get());
  }

  template <class R>
  [[nodiscard]] const R* resource() const { return world.resource<R>(); }
  template <class R>
  [[nodiscard]] Mut<R> resource_mut() { return world.resource_mut<R>(); }
  /// Whether R was written or inserted since this system last ran (false when absent).
  template <class R>
  [[nodiscard]] bool resource_changed() const {
    auto t = world.resource_ticks<R>();
    return t && t->second > last_run_;
  }
  /// Whether R was inserted since this system last ran.
  template <class R>
  [[nodiscard]] bool resource_added() const {
    auto t = world.resource_ticks<R>();
    return t && t->first > last_run_;
  }

  template <class... Ts>
  Query<Ts...> query() {
    return Query<Ts...>(world, last_run_);
  }

  /// A reader of E with this system's own cursor.
  template <class E>
  EventReader<E> events() {
    auto& cursor = local<Cursor<E>>().next;
    return EventReader<E>(world.resource<Events<E>>(), &cursor);
  }
  /// Sends an event now; it is readable by every reader this frame and the next.
  template <class E>
  void send(E event) {
    if (auto events = world.resource_mut<Events<E>>()) {
      events.bypass_change_detection().send(std::move(event));
      world.note_write();
    }
  }

  /// The current value of state S, when S exists.
  template <class S>
  [[nodiscard]] std::optional<S> state() const {
    if (auto* s = world.resource<State<S>>()) return s->current;
    return std::nullopt;
  }
  /// Requests a transition of S at the next transition point (the last request wins).
  template <class S>
  void set_next_state(S value) {
    if (auto next = world.resource_mut<NextState<S>>()) next->set(value);
  }

 private:
  template <class E>
  struct Cursor {
    std::uint64_t next = 0;
  };
  Tick last_run_;
  SystemLocals* locals_;
};

}  // namespace orvix::engine
