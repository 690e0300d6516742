// Queries: iterate the entities that have a set of components, with filters. Owns the matching
// and change-filter rules ("added" and "changed" mean: since the querying system last ran).
#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <tuple>
#include <type_traits>
#include <vector>

#include "orvix/engine/ecs/world.hpp"

namespace orvix::engine {

/// Marks an optional component in a query: `Opt<const C>` yields `const C*` (null when absent),
/// `Opt<C>` yields a `Mut<C>` that tests false when absent.
template <class T>
struct Opt {};

namespace detail {

/// How one query term is fetched: `const C` gives `const C&`, `C` gives `Mut<C>`.
template <class T>
struct Fetch {
  using Component = std::remove_const_t<T>;
  static constexpr bool required = true;
  using Item = std::conditional_t<std::is_const_v<T>, const Component&, Mut<Component>>;
  static Item get(World& world, Storage<Component>* s, Entity e) {
    auto pos = s->position(e.index);
    if constexpr (std::is_const_v<T>) {
      return s->at(pos);
    } else {
      return Mut<Component>(&s->at(pos), s->changed_tick_ptr(pos), world.change_tick(), s->newest_change_ptr(),
                            world.last_write_ptr());
    }
  }
};

template <class T>
struct Fetch<Opt<T>> {
  using Component = std::remove_const_t<T>;
  static constexpr bool required = false;
  using Item = std::conditional_t<std::is_const_v<T>, const Component*, Mut<Component>>;
  static Item get(World& world, Storage<Component>* s, Entity e) {
    if (!s || !s->contains(e.index)) return Item{};
    auto pos = s->position(e.index);
    if constexpr (std::is_const_v<T>) {
      return &s->at(pos);
    } else {
      return Mut<Component>(&s->at(pos), s->changed_tick_ptr(pos), world.change_tick(), s->newest_change_ptr(),
                            world.last_write_ptr());
    }
  }
};

/// The storages of one kind of filter. Queries are built afresh by every system in every
/// frame and most carry a filter or two, so the first few live inline, without an allocation.
class StorageList {
 public:
  void push_back(StorageBase* s) {
    if (size_ < inline_.size()) {
      inline_[size_++] = s;
    } else {
      overflow_.push_back(s);
    }
  }
  [[nodiscard]] StorageBase* back() const { return overflow_.empty() ? inline_[size_ - 1] : overflow_.back(); }
  /// Whether `f` holds for every storage, stopping at the first that fails.
  template <class F>
  bool all_of(F&& f) const {
    for (std::size_t i = 0; i < size_; ++i)
      if (!f(inline_[i])) return false;
    for (StorageBase* s : overflow_)
      if (!f(s)) return false;
    return true;
  }

 private:
  std::array<StorageBase*, 4> inline_{};
  std::size_t size_ = 0;
  std::vector<StorageBase*> overflow_;
};

}  // namespace detail

/// A view of the entities that have every required term, pass every filter, in a deterministic
/// order (the dense order of the smallest storage involved). Each item is a tuple of the
/// entity and one value per term. Built by `SystemContext::query` (or `World`-level
/// a direct construction) with the querying system's last-run tick for `added` and `changed`.
/// Filters called on a temporary return the query by value, so
/// `for (auto [e, n] : ctx.query<const Node>().with<Button>())` never iterates a dead object.
template <class... Ts>
class Query {
 public:
  using Item = std::tuple<Entity, typename detail::Fetch<Ts>::Item...>;

  Query(World& world, Tick last_run)
      : world_(&world), last_run_(last_run),
        storages_(world.find_storage<typename detail::Fetch<Ts>::Component>()...) {}

  /// Only entities that also have every one of Cs.
  template <class... Cs>
  Query& with() & {
    (with_.push_back(world_->find_storage<Cs>()), ...);
    return *this;
  }
  template <class... Cs>
  Query with() && {
    with<Cs...>();
    return std::move(*this);
  }
  /// Only entities that have none of Cs.
  template <class... Cs>
  Query& without() & {
    (without_.push_back(world_->find_storage<Cs>()), ...);
    return *this;
  }
  template <class... Cs>
  Query without() && {
    without<Cs...>();
    return std::move(*this);
  }
  /// Only entities whose C was added (or inserted again) since the system last ran.
  template <class C>
  Query& added() & {
    added_.push_back(world_->find_storage<C>());
    with_.push_back(added_.back());
    return *this;
  }
  template <class C>
  Query added() && {
    added<C>();
    return std::move(*this);
  }
  /// Only entities whose C was written (or inserted) since the system last ran.
  template <class C>
  Query& changed() & {
    changed_.push_back(world_->find_storage<C>());
    with_.push_back(changed_.back());
    return *this;
  }
  template <class C>
  Query changed() && {
    changed<C>();
    return std::move(*this);
  }

  class iterator {
   public:
    iterator(Query* q, std::size_t pos) : q_(q), pos_(pos) { skip(); }
    Item operator*() const { return q_->fetch(q_->driver_entities()[pos_]); }
    iterator& operator++() {
      ++pos_;
      skip();
      return *this;
    }
    bool operator==(const iterator& o) const { return pos_ == o.pos_; }

   private:
    void skip() {
      const auto& ents = q_->driver_entities();
      while (pos_ < ents.size() && !q_->matches(ents[pos_])) ++pos_;
    }
    Query* q_;
    std::size_t pos_;
  };

  iterator begin() {
    choose_driver();
    return iterator(this, 0);
  }
  iterator end() {
    choose_driver();
    return iterator(this, driver_entities().size());
  }

  /// The item of one entity, when it matches.
  std::optional<Item> get(Entity e) {
    if (!world_->alive(e) || !matches(e)) return std::nullopt;
    return fetch(e);
  }
  /// The only matching item: nothing when none or several match.
  std::optional<Item> single() {
    std::optional<Item> found;
    for (auto&& item : *this) {
      if (found) return std::nullopt;
      found.emplace(item);
    }
    return found;
  }
  [[nodiscard]] bool empty() { return begin() == end(); }
  [[nodiscard]] std::size_t count() {
    std::size_t n = 0;
    for (auto it = begin(); it != end(); ++it) ++n;
    return n;
  }
  /// The matching entities, collected first: safe to use while changing the world.
  std::vector<Entity> entities() {
    std::vector<Entity> out;
    for (auto&& item : *this) out.push_back(std::get<0>(item));
    return out;
  }

 private:
  const std::vector<Entity>& driver_entities() const {
    static const std::vector<Entity> none;
    if (!driver_) return all_ ? *all_ : none;
    return driver_->entities();
  }

  void choose_driver() {
    if (driver_chosen_) return;
    driver_chosen_ = true;
    // The smallest required storage drives; the first of equal size wins.
    StorageBase* smallest = nullptr;
    bool missing_required = false;
    auto consider = [&](StorageBase* s, bool required) {
      if (!required) return true;
      if (!s) {
        missing_required = true;
      } else if (!smallest || s->size() < smallest->size()) {
        smallest = s;
      }
      return true;
    };
    std::apply([&](auto*... s) { (consider(s, detail::Fetch<Ts>::required), ...); }, storages_);
    (void)with_.all_of([&](StorageBase* s) { return consider(s, true); });
    // An added or changed filter on a storage with nothing newer than the last run matches
    // nothing: the common case in an idle frame, answered without visiting any entity.
    const bool stale =
        !added_.all_of([this](StorageBase* s) { return !s || s->may_have_added_since(last_run_); }) ||
        !changed_.all_of([this](StorageBase* s) { return !s || s->may_have_changed_since(last_run_); });
    if (missing_required || stale) {
      driver_ = nullptr;
      all_.reset();
      return;
    }
    if (!smallest) {
      all_ = world_->entities();
      return;
    }
    driver_ = smallest;
  }

  bool matches(Entity e) const {
    bool ok = true;
    auto check = [&](StorageBase* s, bool required) {
      if (required && (!s || !s->contains(e.index))) ok = false;
    };
    std::apply([&](auto*... s) { (check(s, detail::Fetch<Ts>::required), ...); }, storages_);
    if (!ok) return false;
    const std::uint32_t i = e.index;
    return with_.all_of([i](StorageBase* s) { return s && s->contains(i); }) &&
           without_.all_of([i](StorageBase* s) { return !s || !s->contains(i); }) &&
           added_.all_of([i, this](StorageBase* s) { return s->added_tick(s->position(i)) > last_run_; }) &&
           changed_.all_of([i, this](StorageBase* s) { return s->changed_tick(s->position(i)) > last_run_; });
  }

  Item fetch(Entity e) {
    return std::apply(
        [&](auto*... s) { return Item(e, detail::Fetch<Ts>::get(*world_, s, e)...); }, storages_);
  }

  World* world_;
  Tick last_run_;
  std::tuple<Storage<typename detail::Fetch<Ts>::Component>*...> storages_;
  detail::StorageList with_;
  detail::StorageList without_;
  detail::StorageList added_;
  detail::StorageList changed_;
  bool driver_chosen_ = false;
  StorageBase* driver_ = nullptr;
  std::optional<std::vector<Entity>> all_;
};

}  // namespace orvix::engine
