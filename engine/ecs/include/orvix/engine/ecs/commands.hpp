// Deferred world changes. Owns the queue; the schedule decides when it is applied (the end of
// each schedule, between state-transition hooks, and at the sync point before a system that is
// ordered after the one that queued them).
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "orvix/engine/ecs/unique_function.hpp"
#include "orvix/engine/ecs/world.hpp"

namespace orvix::engine {

class ChildBuilder;

/// Commands for one entity, returned by `Commands::spawn` and `Commands::entity`.
class EntityCommands {
 public:
  EntityCommands(Commands& commands, Entity id) : commands_(&commands), id_(id) {}
  [[nodiscard]] Entity id() const { return id_; }

  template <class... C>
  EntityCommands& insert(C&&... components);
  template <class C>
  EntityCommands& remove();
  /// Spawns children through a builder; they are appended in the order spawned.
  EntityCommands& with_children(const std::function<void(ChildBuilder&)>& build);
  /// Appends existing entities as children.
  EntityCommands& add_children(std::vector<Entity> children);
  EntityCommands& despawn();
  EntityCommands& despawn_recursive();
  EntityCommands& despawn_descendants();

 private:
  Commands* commands_;
  Entity id_;
};

/// The queue of deferred changes. Entity ids from `spawn` are usable at once (to build
/// hierarchies and keep references); the components arrive when the queue is applied.
class Commands {
 public:
  explicit Commands(World& world) : world_(&world) {}

  /// Queues the spawn of an entity with components; its id is reserved now.
  template <class... C>
  EntityCommands spawn(C&&... components) {
    Entity e = world_->reserve();
    EntityCommands ec(*this, e);
    if constexpr (sizeof...(C) > 0) ec.insert(std::forward<C>(components)...);
    return ec;
  }
  EntityCommands entity(Entity e) { return {*this, e}; }

  void despawn(Entity e) {
    push([e](World& w) { w.despawn(e); });
  }
  void despawn_recursive(Entity e) {
    push([e](World& w) { w.despawn_recursive(e); });
  }
  void despawn_descendants(Entity e) {
    push([e](World& w) { w.despawn_descendants(e); });
  }
  template <class R>
  void insert_resource(R&& value) {
    push([v = std::forward<R>(value)](World& w) mutable { w.insert_resource(std::move(v)); });
  }
  template <class R>
  void init_resource() {
    push([](World& w) { w.init_resource<R>(); });
  }
  template <class R>
  void remove_resource() {
    push([](World& w) { w.remove_resource<R>(); });
  }
  /// Queues any change of the world.
  void push(UniqueFunction<void(World&)> change) { queue_.push_back(std::move(change)); }

  [[nodiscard]] bool empty() const { return queue_.empty(); }
  [[nodiscard]] std::size_t size() const { return queue_.size(); }
  /// Applies every queued change in order; changes queued while applying run too.
  void apply() {
    for (std::size_t i = 0; i < queue_.size(); ++i) {
      auto change = std::move(queue_[i]);
      change(*world_);
    }
    queue_.clear();
  }
  [[nodiscard]] World& world() { return *world_; }

 private:
  World* world_;
  std::vector<UniqueFunction<void(World&)>> queue_;
};

/// Spawns children of one parent, in order.
class ChildBuilder {
 public:
  ChildBuilder(Commands& commands, Entity parent) : commands_(&commands), parent_(parent) {}
  template <class... C>
  EntityCommands spawn(C&&... components) {
    auto ec = commands_->spawn(std::forward<C>(components)...);
    Entity parent = parent_, child = ec.id();
    commands_->push([parent, child](World& w) { w.add_child(parent, child); });
    return ec;
  }
  [[nodiscard]] Entity parent() const { return parent_; }
  Commands& commands() { return *commands_; }

 private:
  Commands* commands_;
  Entity parent_;
};

template <class... C>
EntityCommands& EntityCommands::insert(C&&... components) {
  Entity e = id_;
  (commands_->push([e, c = std::forward<C>(components)](World& w) mutable { w.insert(e, std::move(c)); }), ...);
  return *this;
}
template <class C>
EntityCommands& EntityCommands::remove() {
  Entity e = id_;
  commands_->push([e](World& w) { w.remove<C>(e); });
  return *this;
}
inline EntityCommands& EntityCommands::with_children(const std::function<void(ChildBuilder&)>& build) {
  ChildBuilder builder(*commands_, id_);
  build(builder);
  return *this;
}
inline EntityCommands& EntityCommands::add_children(std::vector<Entity> children) {
  Entity parent = id_;
  commands_->push([parent, children = std::move(children)](World& w) {
    for (Entity c : children) w.add_child(parent, c);
  });
  return *this;
}
inline EntityCommands& EntityCommands::despawn() {
  commands_->despawn(id_);
  return *this;
}
inline EntityCommands& EntityCommands::despawn_recursive() {
  commands_->despawn_recursive(id_);
  return *this;
}
inline EntityCommands& EntityCommands::despawn_descendants() {
  commands_->despawn_descendants(id_);
  return *this;
}

}  // namespace orvix::engine
