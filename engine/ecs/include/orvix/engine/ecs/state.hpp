// Application states and sub-states as resources. Owns the current/next value types and the
// run condition on them; the transition order lives in the app (see App::init_state).
#pragma once

#include <functional>
#include <optional>

#include "orvix/engine/ecs/world.hpp"

namespace orvix::engine {

/// The current value of a state machine S (a resource). A sub-state's resource exists only
/// while its parent state has the value the sub-state belongs to.
template <class S>
struct State {
  S current;
};

/// The requested next value of S. The last request of a frame wins; it is applied at the next
/// state-transition point. Requesting the current value again re-runs its exit and enter hooks
/// (and those of its sub-states), so a hook can rebuild what it owns.
template <class S>
struct NextState {
  std::optional<S> pending;
  void set(S value) { pending = value; }
};

/// A run condition: whether a system runs in this frame.
using Condition = std::function<bool(const World&)>;

/// True while state S exists and has `value`.
template <class S>
Condition in_state(S value) {
  return [value](const World& w) {
    auto* s = w.resource<State<S>>();
    return s && s->current == value;
  };
}

/// True while resource R exists.
template <class R>
Condition resource_exists() {
  return [](const World& w) { return w.has_resource<R>(); };
}

/// The negation of a condition.
inline Condition not_(Condition c) {
  return [c = std::move(c)](const World& w) { return !c(w); };
}

}  // namespace orvix::engine
