// The world: entities, their components, resources and the hierarchy, with change ticks.
// Owns all of that state; does not own systems, schedules or the order in which they run.
#pragma once

#include <cassert>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "orvix/engine/ecs/entity.hpp"
#include "orvix/engine/ecs/hierarchy.hpp"
#include "orvix/engine/ecs/mut.hpp"
#include "orvix/engine/ecs/storage.hpp"
#include "orvix/engine/ecs/type_index.hpp"

namespace orvix::engine {

/// Entity, component and resource state of one application. Single-threaded: only the main
/// thread touches it. Structural changes (spawn, despawn, insert, remove) must not happen while
/// a query over the affected storage is being iterated; systems queue them as commands.
class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // --- entities ---------------------------------------------------------------------------

  /// A new entity with no components.
  Entity spawn();
  /// A new entity with the given components.
  template <class... C>
  Entity spawn(C&&... components) {
    Entity e = spawn();
    (insert(e, std::forward<C>(components)), ...);
    return e;
  }
  /// An id for an entity that commands will fill later; it is alive from now on.
  Entity reserve() { return spawn(); }
  [[nodiscard]] bool alive(Entity e) const;
  /// Removes the entity and its components, detaching it from its parent (its children keep
  /// existing, without a parent). A missing entity logs a warning; never fails otherwise.
  bool despawn(Entity e);
  /// Removes the entity and all its descendants.
  void despawn_recursive(Entity e);
  /// Removes all descendants of the entity, keeping the entity itself.
  void despawn_descendants(Entity e);

  // --- components --------------------------------------------------------------------------

  /// Inserts or replaces a component; counts as added and changed. Ignored (with a warning) for
  /// a missing entity.
  template <class C>
  void insert(Entity e, C&& component) {
    using T = std::decay_t<C>;
    if (!alive(e)) {
      warn_missing("insert a component into", e);
      return;
    }
    storage<T>().insert(e, std::forward<C>(component), tick_);
    structure_changed();
  }
  /// Removes a component; returns whether it was there.
  template <class C>
  bool remove(Entity e) {
    auto* s = find_storage<C>();
    if (!s || !alive(e) || !s->erase(e.index)) return false;
    structure_changed();
    return true;
  }
  template <class C>
  [[nodiscard]] bool has(Entity e) const {
    auto* s = find_storage<C>();
    return s && alive(e) && s->contains(e.index);
  }
  template <class C>
  [[nodiscard]] const C* get(Entity e) const {
    auto* s = find_storage<C>();
    if (!s || !alive(e) || !s->contains(e.index)) return nullptr;
    return &s->at(s->position(e.index));
  }
  template <class C>
  [[nodiscard]] Mut<C> get_mut(Entity e) {
    auto* s = find_storage<C>();
    if (!s || !alive(e) || !s->contains(e.index)) return {};
    auto pos = s->position(e.index);
    return Mut<C>(&s->at(pos), s->changed_tick_ptr(pos), tick_, s->newest_change_ptr(), &last_write_);
  }
  /// The storage of C, created on first use.
  template <class C>
  Storage<C>& storage() {
    auto index = type_index<C>();
    if (storages_.size() <= index) storages_.resize(index + 1);
    if (!storages_[index]) storages_[index] = std::make_unique<Storage<C>>();
    return static_cast<Storage<C>&>(*storages_[index]);
  }
  template <class C>
  Storage<C>* find_storage() const {
    auto index = type_index<C>();
    if (index >= storages_.size()) return nullptr;
    return static_cast<Storage<C>*>(storages_[index].get());
  }

  // --- resources ---------------------------------------------------------------------------

  /// Inserts or replaces a resource; counts as added and changed.
  template <class R>
  void insert_resource(R&& value) {
    using T = std::decay_t<R>;
    auto& slot = resource_slot<T>();
    slot = std::make_unique<ResourceBox<T>>(std::forward<R>(value), tick_);
    last_write_ = tick_;
  }
  /// Inserts a resource only when none of its type exists.
  template <class R>
  void insert_resource_if_absent(R&& value) {
    if (!has_resource<std::decay_t<R>>()) insert_resource(std::forward<R>(value));
  }
  /// Default-constructs a resource when none exists.
  template <class R>
  void init_resource() {
    if (!has_resource<R>()) insert_resource(R{});
  }
  template <class R>
  bool remove_resource() {
    auto& slot = resource_slot<R>();
    bool had = slot != nullptr;
    slot.reset();
    if (had) last_write_ = tick_;
    return had;
  }
  template <class R>
  [[nodiscard]] bool has_resource() const {
    return find_resource_box<R>() != nullptr;
  }
  template <class R>
  [[nodiscard]] const R* resource() const {
    auto* box = find_resource_box<R>();
    return box ? &box->value : nullptr;
  }
  template <class R>
  [[nodiscard]] Mut<R> resource_mut() {
    auto* box = find_resource_box<R>();
    if (!box) return {};
    return Mut<R>(&box->value, &box->changed, tick_, nullptr, &last_write_);
  }
  /// The resource, which must exist (a programming error otherwise).
  template <class R>
  R& resource_ref() {
    auto* box = find_resource_box<R>();
    assert(box && "missing resource");
    return box->value;
  }
  /// Change ticks of a resource (added, changed), or nothing when it is absent.
  template <class R>
  [[nodiscard]] std::optional<std::pair<Tick, Tick>> resource_ticks() const {
    auto* box = find_resource_box<R>();
    if (!box) return std::nullopt;
    return std::pair{box->added, box->changed};
  }

  // --- hierarchy ---------------------------------------------------------------------------

  /// Appends `child` to the children of `parent`, detaching it from a previous parent.
  void add_child(Entity parent, Entity child);
  /// Detaches `child` from its parent, if any.
  void remove_parent(Entity child);
  [[nodiscard]] std::optional<Entity> parent(Entity e) const;
  /// The ordered children of an entity (empty when it has none).
  [[nodiscard]] std::span<const Entity> children(Entity e) const;

  // --- ticks and counters ------------------------------------------------------------------

  /// The tick that writes record now.
  [[nodiscard]] Tick change_tick() const { return tick_; }
  /// Advances to a new tick and returns it (each system run takes one).
  Tick increment_change_tick() { return ++tick_; }
  /// Counts spawns, despawns, component insertions and removals: a framework pass compares it
  /// with the value it saw last to learn that the tree changed structurally.
  [[nodiscard]] std::uint64_t structure_version() const { return structure_version_; }
  /// The tick of the newest write of any kind: a value written through a handle, an entity,
  /// component or resource added or removed, an event sent. Writes that bypass change
  /// detection do not count. A system that only reacts to the world can skip a frame in which
  /// this is not newer than its own last run.
  [[nodiscard]] Tick last_write() const { return last_write_; }
  Tick* last_write_ptr() { return &last_write_; }
  /// Records a write that no handle saw (an event sent, for example).
  void note_write() { last_write_ = tick_; }
  /// The system that ran when `last_write` was last raised (empty for a write between frames),
  /// for finding what keeps a still screen busy.
  [[nodiscard]] std::string_view last_writer() const { return last_writer_; }
  void set_last_writer(std::string_view name) { last_writer_ = name; }
  /// Every live entity, in slot order.
  [[nodiscard]] std::vector<Entity> entities() const;
  [[nodiscard]] std::size_t entity_count() const { return live_count_; }
  /// Every component storage (some slots may be empty), for queries over all types.
  [[nodiscard]] const std::vector<std::unique_ptr<StorageBase>>& storages() const { return storages_; }

 private:
  struct ResourceBase {
    virtual ~ResourceBase() = default;
  };
  template <class T>
  struct ResourceBox final : ResourceBase {
    template <class U>
    ResourceBox(U&& v, Tick now) : value(std::forward<U>(v)), added(now), changed(now) {}
    T value;
    Tick added;
    Tick changed;
  };
  struct Slot {
    std::uint32_t generation = 0;
    bool alive = false;
  };

  template <class R>
  std::unique_ptr<ResourceBase>& resource_slot() {
    auto index = type_index<R>();
    if (resources_.size() <= index) resources_.resize(index + 1);
    return resources_[index];
  }
  template <class R>
  ResourceBox<R>* find_resource_box() const {
    auto index = type_index<R>();
    if (index >= resources_.size()) return nullptr;
    return static_cast<ResourceBox<R>*>(resources_[index].get());
  }
  void warn_missing(std::string_view action, Entity e) const;
  void collect_descendants(Entity e, std::vector<Entity>& out) const;

  std::vector<Slot> slots_;
  std::vector<std::uint32_t> free_;
  std::size_t live_count_ = 0;
  std::vector<std::unique_ptr<StorageBase>> storages_;
  std::vector<std::unique_ptr<ResourceBase>> resources_;
  void structure_changed() {
    ++structure_version_;
    last_write_ = tick_;
  }

  Tick tick_ = 1;
  Tick last_write_ = 0;
  std::string_view last_writer_;
  std::uint64_t structure_version_ = 0;
};

}  // namespace orvix::engine
