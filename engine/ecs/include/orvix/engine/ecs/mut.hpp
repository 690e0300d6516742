// Mutable access to a component or resource with change detection. Owns the marking rule:
// only writes mark a value changed; reading through a mutable handle does not.
#pragma once

#include <cassert>
#include <utility>

#include "orvix/engine/ecs/fwd.hpp"

namespace orvix::engine {

/// A handle to a T that records the current tick as its change tick when written. A null
/// handle (no such component or resource) tests false.
template <class T>
class Mut {
 public:
  Mut() = default;
  /// `newest`, when given, is raised to the write's tick too (a storage's newest change), and so
  /// is `world_write` (the world's newest write of any kind).
  Mut(T* value, Tick* changed, Tick now, Tick* newest = nullptr, Tick* world_write = nullptr)
      : value_(value), changed_(changed), newest_(newest), world_write_(world_write), now_(now) {}

  explicit operator bool() const { return value_ != nullptr; }

  /// Reads without marking.
  [[nodiscard]] const T& get() const { assert(value_); return *value_; }
  /// Writes: marks the value changed.
  T& write() {
    assert(value_);
    mark_changed();
    return *value_;
  }
  /// Member access is a write (it marks); use get() to read.
  T* operator->() { return &write(); }
  T& operator*() { return write(); }

  /// Replaces the value only when it differs; returns whether it wrote.
  bool set_if_changed(T value) {
    assert(value_);
    if (*value_ == value) return false;
    *value_ = std::move(value);
    mark_changed();
    return true;
  }
  /// Replaces one field only when it differs; returns whether it wrote.
  template <class F, class V>
  bool set_if_changed(F T::*field, V&& value) {
    assert(value_);
    if ((*value_).*field == value) return false;
    (*value_).*field = std::forward<V>(value);
    mark_changed();
    return true;
  }
  /// Access that never marks, for bookkeeping that must not count as a change (for example
  /// values a framework pass derives every frame).
  T& bypass_change_detection() { assert(value_); return *value_; }
  void mark_changed() {
    *changed_ = now_;
    if (newest_ && *newest_ < now_) *newest_ = now_;
    if (world_write_ && *world_write_ < now_) *world_write_ = now_;
  }

 private:
  T* value_ = nullptr;
  Tick* changed_ = nullptr;
  Tick* newest_ = nullptr;
  Tick* world_write_ = nullptr;
  Tick now_ = 0;
};

}  // namespace orvix::engine
