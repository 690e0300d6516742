// Component storage: one sparse set per component type with added and changed ticks per value.
// Owns the values; does not know about entities' liveness (the world does).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "orvix/engine/ecs/entity.hpp"
#include "orvix/engine/ecs/fwd.hpp"

namespace orvix::engine {

/// The type-erased face of a storage, for despawning and filters.
class StorageBase {
 public:
  virtual ~StorageBase() = default;
  /// Removes the value of the entity in slot `index`, if any; returns whether one was there.
  virtual bool erase(std::uint32_t index) = 0;

  [[nodiscard]] bool contains(std::uint32_t index) const {
    return index < sparse_.size() && sparse_[index] != 0;
  }
  /// Dense position of the entity's value; only valid when contains(index).
  [[nodiscard]] std::size_t position(std::uint32_t index) const { return sparse_[index] - 1; }
  [[nodiscard]] std::size_t size() const { return entities_.size(); }
  [[nodiscard]] const std::vector<Entity>& entities() const { return entities_; }
  [[nodiscard]] Tick added_tick(std::size_t pos) const { return added_[pos]; }
  [[nodiscard]] Tick changed_tick(std::size_t pos) const { return changed_[pos]; }
  Tick* changed_tick_ptr(std::size_t pos) { return &changed_[pos]; }
  /// Never older than the newest change tick of any value (a value removed since may have had
  /// it): what a handle's write raises.
  Tick* newest_change_ptr() { return &newest_change_; }
  /// Whether some value was written or inserted after `tick`. Cheap when none was: an idle frame
  /// asks this of many storages.
  [[nodiscard]] bool changed_since(Tick tick) const {
    if (newest_change_ <= tick) return false;
    return std::any_of(changed_.begin(), changed_.end(), [tick](Tick t) { return t > tick; });
  }
  /// Whether some value was inserted after `tick`; false at once when none was.
  [[nodiscard]] bool may_have_added_since(Tick tick) const { return newest_added_ > tick; }
  /// False only when no value was written or inserted after `tick`.
  [[nodiscard]] bool may_have_changed_since(Tick tick) const { return newest_change_ > tick; }

 protected:
  /// Slot index to dense position + 1; 0 means absent.
  std::vector<std::uint32_t> sparse_;
  /// The entity of each dense position.
  std::vector<Entity> entities_;
  std::vector<Tick> added_;
  std::vector<Tick> changed_;
  Tick newest_added_ = 0;
  Tick newest_change_ = 0;
};

/// Values of one component type, densely packed. Removal swaps the last value into the hole,
/// so iteration order is deterministic for a given sequence of operations but not spawn order.
template <class T>
class Storage final : public StorageBase {
 public:
  /// Inserts or replaces; either way the value counts as added and changed at `now`.
  T& insert(Entity e, T value, Tick now) {
    newest_added_ = std::max(newest_added_, now);
    newest_change_ = std::max(newest_change_, now);
    if (contains(e.index)) {
      auto pos = position(e.index);
      values_[pos] = std::move(value);
      added_[pos] = now;
      changed_[pos] = now;
      return values_[pos];
    }
    if (sparse_.size() <= e.index) sparse_.resize(e.index + 1, 0);
    values_.push_back(std::move(value));
    entities_.push_back(e);
    added_.push_back(now);
    changed_.push_back(now);
    sparse_[e.index] = static_cast<std::uint32_t>(values_.size());
    return values_.back();
  }

  bool erase(std::uint32_t index) override {
    if (!contains(index)) return false;
    auto pos = position(index);
    auto last = values_.size() - 1;
    if (pos != last) {
      values_[pos] = std::move(values_[last]);
      entities_[pos] = entities_[last];
      added_[pos] = added_[last];
      changed_[pos] = changed_[last];
      sparse_[entities_[pos].index] = static_cast<std::uint32_t>(pos + 1);
    }
    values_.pop_back();
    entities_.pop_back();
    added_.pop_back();
    changed_.pop_back();
    sparse_[index] = 0;
    return true;
  }

  /// Takes the value out of the storage, if present.
  std::unique_ptr<T> take(std::uint32_t index) {
    if (!contains(index)) return nullptr;
    auto out = std::make_unique<T>(std::move(values_[position(index)]));
    erase(index);
    return out;
  }

  [[nodiscard]] T& at(std::size_t pos) { return values_[pos]; }
  [[nodiscard]] const T& at(std::size_t pos) const { return values_[pos]; }

 private:
  std::vector<T> values_;
};

}  // namespace orvix::engine
