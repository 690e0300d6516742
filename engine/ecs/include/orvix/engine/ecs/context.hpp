// What a system sees while it runs: the world, the command queue, its own local state and the
// tick of its previous run. Owns nothing beyond references for the duration of one run.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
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
  template <class T>
  T& local() {
    const std::size_t index = type_index<T>();
    for (auto& [type, value] : *locals_)
      if (type == index) return *static_cast<T*>(value.get());
    return *static_cast<T*>(locals_->emplace_back(index, std::make_shared<T>()).second.get());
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
