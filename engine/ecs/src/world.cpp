/*
 * Hands out entity handles made of a slot index and a generation, and keeps the parent and child
 * links between entities. Each link is stored twice, as a Parent on the child and as an entry in
 * the parent's Children, so the methods here change both sides together. Despawning unlinks first,
 * then erases components, then retires the slot for spawn to reuse.
 */
#include "orvix/engine/ecs/world.hpp"

#include <algorithm>

#include "orvix/engine/log.hpp"

namespace orvix::engine {

World::World() = default;
World::~World() = default;

Entity World::spawn() {
  std::uint32_t index;
  if (!free_.empty()) {
    // Reuse the lowest free slot so that ids, and with them iteration order, stay compact.
    auto it = std::min_element(free_.begin(), free_.end());
    index = *it;
    free_.erase(it);
  } else {
    index = static_cast<std::uint32_t>(slots_.size());
    slots_.push_back({});
  }
  slots_[index].alive = true;
  ++live_count_;
  structure_changed();
  return {index, slots_[index].generation};
}

bool World::alive(Entity e) const {
  return e.index < slots_.size() && slots_[e.index].alive && slots_[e.index].generation == e.generation;
}

void World::warn_missing(std::string_view action, Entity e) const {
  log::get("orvix_engine::ecs")
      ->warn("Could not {} entity {}v{}: it does not exist", action, e.index, e.generation);
}

bool World::despawn(Entity e) {
  if (!alive(e)) {
    warn_missing("despawn", e);
    return false;
  }
  // Has to run before the storages are erased, since it reads the entity's Parent to find the list
  // to leave.
  remove_parent(e);
  if (auto* kids = get<Children>(e)) {
    // Erases each child's Parent directly: remove_parent would edit the very list being walked.
    // The children live on as roots.
    for (Entity child : kids->entities)
      if (auto* s = find_storage<Parent>()) s->erase(child.index);
  }
  for (auto& s : storages_)
    if (s) s->erase(e.index);
  auto& slot = slots_[e.index];
  slot.alive = false;
  // Outdates old handles: after 3v0 is despawned slot 3 holds generation 1, so alive(3v0) stays
  // false even once spawn returns 3v1.
  ++slot.generation;
  free_.push_back(e.index);
  --live_count_;
  structure_changed();
  return true;
}

void World::collect_descendants(Entity e, std::vector<Entity>& out) const {
  for (Entity child : children(e)) {
    out.push_back(child);
    collect_descendants(child, out);
  }
}

void World::despawn_recursive(Entity e) {
  if (!alive(e)) {
    warn_missing("despawn", e);
    return;
  }
  std::vector<Entity> doomed;
  // Gathered up front, because despawning an entity erases the Children list the walk follows.
  collect_descendants(e, doomed);
  despawn(e);
  for (Entity d : doomed)
    if (alive(d)) despawn(d);
}

void World::despawn_descendants(Entity e) {
  if (!alive(e)) {
    warn_missing("despawn the descendants of", e);
    return;
  }
  std::vector<Entity> doomed;
  collect_descendants(e, doomed);
  for (Entity d : doomed)
    if (alive(d)) despawn(d);
}

void World::add_child(Entity parent, Entity child) {
  if (!alive(parent) || !alive(child) || parent == child) {
    warn_missing("attach a child to", alive(parent) ? child : parent);
    return;
  }
  // Leaves the old parent first, so a child is in one list at a time; adding it again to the same
  // parent moves it to the end.
  remove_parent(child);
  insert(child, Parent{parent});
  if (auto kids = get_mut<Children>(parent)) {
    kids->entities.push_back(child);
  } else {
    insert(parent, Children{{child}});
  }
}

void World::remove_parent(Entity child) {
  auto* p = get<Parent>(child);
  if (!p) return;
  // Copied out before the removal below, which ends the component p points to.
  Entity parent = p->entity;
  remove<Parent>(child);
  if (auto kids = get_mut<Children>(parent)) {
    auto& v = kids->entities;
    v.erase(std::remove(v.begin(), v.end(), child), v.end());
    // An emptied list is dropped, so an entity with Children has at least one child.
    if (v.empty()) remove<Children>(parent);
  }
}

std::optional<Entity> World::parent(Entity e) const {
  if (auto* p = get<Parent>(e)) return p->entity;
  return std::nullopt;
}

// A view into the component's own list, not a copy: adding or removing children may invalidate it.
std::span<const Entity> World::children(Entity e) const {
  if (auto* c = get<Children>(e)) return c->entities;
  return {};
}

std::vector<Entity> World::entities() const {
  std::vector<Entity> out;
  out.reserve(live_count_);
  for (std::uint32_t i = 0; i < slots_.size(); ++i)
    if (slots_[i].alive) out.push_back({i, slots_[i].generation});
  return out;
}

}  // namespace orvix::engine
