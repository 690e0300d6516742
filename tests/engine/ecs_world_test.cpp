// Entities, components, resources, change detection, queries and the hierarchy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvix/engine/ecs.hpp"
#include "orvix/engine/log.hpp"

using namespace orvix::engine;

namespace {

// Checks the entity world both directly and through an App. Most tests build a bare World and pass
// the query's reference tick by hand, with 0 where the age of a change does not matter. The others
// run systems, each of which is compared with its own last run and appends what it saw to a global
// log that the test clears before every update. Changes queued in Commands reach the world only
// when applied: the bare tests call apply themselves, while the App does it before a later
// schedule runs.
struct Pos {
  int x = 0;
  friend bool operator==(const Pos&, const Pos&) = default;
};
struct Tag {};
struct Name {
  std::string text;
};
struct Counter {
  int value = 0;
  friend bool operator==(const Counter&, const Counter&) = default;
};

TEST(World, DespawnedIdsStayDeadWhenTheirSlotIsReused) {
  World w;
  Entity a = w.spawn(Pos{1});
  ASSERT_TRUE(w.despawn(a));
  Entity b = w.spawn(Pos{2});
  // The slot is reused but its generation differs, so the old handle cannot be mistaken for the
  // new entity even though the index matches.
  EXPECT_EQ(a.index, b.index);
  EXPECT_NE(a.generation, b.generation);
  EXPECT_FALSE(w.alive(a));
  EXPECT_EQ(w.get<Pos>(a), nullptr);
  EXPECT_EQ(w.get<Pos>(b)->x, 2);
}

TEST(World, DespawningAMissingEntityWarnsAndGoesOn) {
  orvix::log::Capture capture;
  World w;
  Entity a = w.spawn();
  w.despawn(a);
  EXPECT_FALSE(w.despawn(a));
  w.despawn_recursive(a);
  // One warning comes from the second despawn and one from despawn_recursive; the first despawn
  // hit a live entity and adds none.
  EXPECT_EQ(capture.at(spdlog::level::warn, "orvix_engine::ecs").size(), 2u);
}

TEST(World, ResourcesInsertIfAbsentRemoveAndOptionalAccess) {
  World w;
  EXPECT_EQ(w.resource<Counter>(), nullptr);
  EXPECT_FALSE(w.resource_mut<Counter>());
  w.insert_resource(Counter{1});
  // Counter is already present, so the 1 stays; insert_resource below overwrites it with 3
  // instead.
  w.insert_resource_if_absent(Counter{2});
  EXPECT_EQ(w.resource<Counter>()->value, 1);
  w.insert_resource(Counter{3});
  EXPECT_EQ(w.resource<Counter>()->value, 3);
  EXPECT_TRUE(w.remove_resource<Counter>());
  EXPECT_FALSE(w.has_resource<Counter>());
  w.init_resource<Counter>();
  EXPECT_EQ(w.resource<Counter>()->value, 0);
}

TEST(World, QueriesFilterAndFetchOptionalComponents) {
  World w;
  Entity a = w.spawn(Pos{1}, Tag{});
  Entity b = w.spawn(Pos{2});
  Entity c = w.spawn(Pos{3}, Name{"c"});
  // Opt makes only Name optional. This entity lacks the required Pos, so the query below must pass
  // over it and named stays at 1.
  w.spawn(Name{"only a name"});

  std::vector<int> with_tag, without_tag;
  for (auto [e, p] : Query<const Pos>(w, 0).with<Tag>()) with_tag.push_back(p.x);
  for (auto [e, p] : Query<const Pos>(w, 0).without<Tag>()) without_tag.push_back(p.x);
  EXPECT_EQ(with_tag, std::vector<int>{1});
  EXPECT_EQ(without_tag, (std::vector<int>{2, 3}));

  int named = 0;
  for (auto [e, p, name] : Query<const Pos, Opt<const Name>>(w, 0)) {
    if (name) {
      ++named;
      EXPECT_EQ(e, c);
    }
  }
  EXPECT_EQ(named, 1);
  // single() yields a result only for exactly one match: here three entities have Pos, and further
  // down the Counter filter leaves none.
  EXPECT_FALSE(Query<const Pos>(w, 0).single());
  auto only = Query<const Pos>(w, 0).with<Tag>().single();
  ASSERT_TRUE(only);
  EXPECT_EQ(std::get<0>(*only), a);
  EXPECT_FALSE(Query<const Pos>(w, 0).with<Counter>().single());
  EXPECT_TRUE(Query<const Pos>(w, 0).get(b));
  // get() applies the filters as well: b is alive and has Pos, but it lacks Tag.
  EXPECT_FALSE(Query<const Pos>(w, 0).with<Tag>().get(b));
}

TEST(World, QueryOrderIsTheSameForTheSameOperations) {
  // Despawning from the middle and spawning again is where the storage order could shift. The test
  // fixes no particular order, only that two fresh worlds given the same steps agree.
  auto run = [] {
    World w;
    std::vector<Entity> all;
    for (int i = 0; i < 10; ++i) all.push_back(w.spawn(Pos{i}));
    w.despawn(all[3]);
    w.despawn(all[7]);
    w.spawn(Pos{100});
    std::vector<int> order;
    for (auto [e, p] : Query<const Pos>(w, 0)) order.push_back(p.x);
    return order;
  };
  EXPECT_EQ(run(), run());
}

TEST(World, HierarchyKeepsChildOrderAndDespawnsRecursively) {
  World w;
  Commands commands(w);
  // id() hands out the root's entity before the queue is applied, but the hierarchy is read only
  // after apply.
  Entity root = commands.spawn(Name{"root"})
                    .with_children([](ChildBuilder& b) {
                      b.spawn(Name{"first"}).with_children([](ChildBuilder& g) { g.spawn(Name{"grandchild"}); });
                      b.spawn(Name{"second"});
                    })
                    .id();
  commands.apply();
  ASSERT_EQ(w.children(root).size(), 2u);
  EXPECT_EQ(w.get<Name>(w.children(root)[0])->text, "first");
  EXPECT_EQ(w.get<Name>(w.children(root)[1])->text, "second");
  Entity first = w.children(root)[0];
  EXPECT_EQ(w.parent(first), root);
  Entity grandchild = w.children(first)[0];

  Entity later = w.spawn(Name{"later"});
  commands.entity(root).add_children({later});
  commands.apply();
  EXPECT_EQ(w.children(root).back(), later);

  w.despawn_descendants(first);
  EXPECT_FALSE(w.alive(grandchild));
  EXPECT_TRUE(w.alive(first));

  w.despawn_recursive(root);
  // Zero also proves that second and later, which was attached in a separate step, went down with
  // the root.
  EXPECT_EQ(w.entity_count(), 0u);
}

TEST(World, DespawningAChildDetachesItFromItsParent) {
  World w;
  Entity parent = w.spawn();
  Entity a = w.spawn(), b = w.spawn();
  w.add_child(parent, a);
  w.add_child(parent, b);
  w.despawn(a);
  ASSERT_EQ(w.children(parent).size(), 1u);
  EXPECT_EQ(w.children(parent)[0], b);
  Entity other = w.spawn();
  // The child has one parent at a time, so adding it to other must also take it out of the old
  // parent's list.
  w.add_child(other, b);  // re-parenting moves the child
  EXPECT_TRUE(w.children(parent).empty());
  EXPECT_EQ(w.parent(b), other);
}

TEST(World, StructureVersionCountsStructuralChangesOnly) {
  World w;
  auto v0 = w.structure_version();
  Entity e = w.spawn(Pos{1});
  auto v1 = w.structure_version();
  EXPECT_GT(v1, v0);
  // A write in place leaves the version alone, so an unchanged version says nothing about
  // component values.
  w.get_mut<Pos>(e)->x = 2;
  EXPECT_EQ(w.structure_version(), v1);
  w.remove<Pos>(e);
  EXPECT_GT(w.structure_version(), v1);
}

// --- change detection through systems -------------------------------------------------------

std::vector<std::string> g_seen;

void spawn_counter(SystemContext& ctx) { ctx.commands.spawn(Counter{0}); }
void see_changed(SystemContext& ctx) {
  for (auto [e, c] : ctx.query<const Counter>().changed<Counter>()) g_seen.push_back("changed:" + std::to_string(c.value));
}
void see_added(SystemContext& ctx) {
  for ([[maybe_unused]] auto [e, c] : ctx.query<const Counter>().added<Counter>()) g_seen.push_back("added");
}

struct Step {
  int phase = 0;
};
void scripted_writer(SystemContext& ctx) {
  int phase = ctx.resource<Step>()->phase;
  for (auto [e, c] : ctx.query<Counter>()) {
    if (phase == 1) (void)c.get();                           // reading through a mutable handle
    if (phase == 2) c.set_if_changed(Counter{c.get().value});  // same value
    if (phase == 3) c.set_if_changed(&Counter::value, 7);      // a different value
    // The insert is queued and applied before PostUpdate, so the observers see it in the same
    // frame. It counts as both added and changed although the stored value was already 7.
    if (phase == 4) ctx.commands.entity(e).insert(Counter{7});  // inserted again
  }
}

TEST(ChangeDetection, OnlyWritesMarkAndEachSystemSeesAChangeOnce) {
  App app;
  app.insert_resource(Step{});
  app.add_systems(stage::Startup, spawn_counter);
  app.add_systems(stage::Update, scripted_writer);
  app.add_systems(stage::PostUpdate, {see_changed, see_added});
  g_seen.clear();
  app.update();  // first run of the observers: everything counts as added and changed
  EXPECT_EQ(g_seen, (std::vector<std::string>{"changed:0", "added"}));

  struct Row {
    int phase;
    std::vector<std::string> expected;
  };
  // The rows share one App, so the 7 written in phase 3 is still there in phase 4. The phase 0
  // rows after them check that a change is reported once and not again in the next frame.
  for (const Row& row : std::vector<Row>{{0, {}},
                                         {1, {}},
                                         {2, {}},
                                         {3, {"changed:7"}},
                                         {0, {}},
                                         {4, {"changed:7", "added"}},
                                         {0, {}}}) {
    SCOPED_TRACE(row.phase);
    app.world().resource_ref<Step>().phase = row.phase;
    g_seen.clear();
    app.update();
    EXPECT_EQ(g_seen, row.expected);
  }
}

// Added and changed filters skip a storage with nothing newer than the last run without looking
// at its values; a handle taken earlier and written after a newer write must not hide that one.
TEST(ChangeDetection, FiltersSeeEveryWriteWhateverTheOrderOfTheHandles) {
  World w;
  const Entity first = w.spawn(Counter{});
  const Entity second = w.spawn(Counter{});
  const Tick before = w.increment_change_tick();
  const Tick older = w.increment_change_tick();
  // The handle keeps the tick that was current when it was taken, so its write further down is
  // marked with older even though newer has begun by then.
  auto early = w.get_mut<Counter>(first);
  const Tick newer = w.increment_change_tick();
  w.get_mut<Counter>(second)->value = 1;
  early.write().value = 2;
  // The comparison is strict. Numbering before, older and newer as 1, 2 and 3, first is marked 2
  // and second 3: asking since 2 finds only second, since 1 finds both and since 3 finds nothing.
  auto changed_since = [&](Tick t) { return Query<const Counter>(w, t).changed<Counter>().entities(); };
  EXPECT_EQ(changed_since(older), std::vector<Entity>{second});
  EXPECT_EQ(changed_since(before).size(), 2U);
  EXPECT_TRUE(changed_since(newer).empty());
  // The storage as a whole must remember its newest mark. If the late write through early pulled
  // it back to older, this would be false and the filter would skip second.
  EXPECT_TRUE(w.find_storage<Counter>()->changed_since(older));
  EXPECT_FALSE(w.find_storage<Counter>()->changed_since(newer));
  EXPECT_TRUE(Query<const Counter>(w, before).added<Counter>().empty());

  // Reading through a handle or writing without marking changes nothing; an insertion counts.
  (void)w.get_mut<Counter>(first).get();
  w.get_mut<Counter>(second).bypass_change_detection().value = 5;
  EXPECT_TRUE(changed_since(newer).empty());
  // Without a new tick the insertion would be marked with newer itself and fail the strict
  // comparison.
  w.increment_change_tick();
  w.insert(first, Counter{3});
  EXPECT_EQ(changed_since(newer), std::vector<Entity>{first});
  EXPECT_EQ(Query<const Counter>(w, newer).added<Counter>().entities(), std::vector<Entity>{first});
  // A filter on a type nothing ever stored matches nothing.
  EXPECT_TRUE(Query<const Counter>(w, 0).changed<Pos>().entities().empty());
}

std::vector<std::string> g_resource_seen;
void resource_writer(SystemContext& ctx) {
  if (ctx.resource<Step>()->phase == 1) ctx.resource_mut<Counter>()->value += 1;
  if (ctx.resource<Step>()->phase == 2) (void)ctx.resource_mut<Counter>().get();
}
// The two observers sit in different schedules and each has its own last run, so a change seen by
// this one must still be reported to the other.
void resource_observer_a(SystemContext& ctx) {
  if (ctx.resource_changed<Counter>()) g_resource_seen.push_back("a");
}
void resource_observer_b(SystemContext& ctx) {
  if (ctx.resource_changed<Counter>()) g_resource_seen.push_back("b");
}

TEST(ChangeDetection, ResourceChangesAreTrackedPerSystem) {
  App app;
  app.insert_resource(Step{}).insert_resource(Counter{});
  app.add_systems(stage::Update, resource_writer);
  app.add_systems(stage::PostUpdate, resource_observer_a);
  app.add_systems(stage::Last, resource_observer_b);
  g_resource_seen.clear();
  app.update();
  // The resource was inserted before either observer had run, so it counts as changed for both on
  // their first run.
  EXPECT_EQ(g_resource_seen, (std::vector<std::string>{"a", "b"}));
  // Phase 0 leaves the counter alone and phase 2 only reads it through a mutable handle; neither
  // may count as a change.
  for (int phase : {0, 2}) {
    app.world().resource_ref<Step>().phase = phase;
    g_resource_seen.clear();
    app.update();
    EXPECT_TRUE(g_resource_seen.empty()) << phase;
  }
  app.world().resource_ref<Step>().phase = 1;
  g_resource_seen.clear();
  app.update();
  EXPECT_EQ(g_resource_seen, (std::vector<std::string>{"a", "b"}));
  // A write between frames (outside any system) is seen too.
  app.world().resource_ref<Step>().phase = 0;
  // The writer does nothing in phase 0, so both observers can only be reacting to this assignment.
  app.world().resource_mut<Counter>()->value = 40;
  g_resource_seen.clear();
  app.update();
  EXPECT_EQ(g_resource_seen, (std::vector<std::string>{"a", "b"}));
}

}  // namespace

namespace {

TEST(Commands, DeferResourceAndComponentChangesUntilApplied) {
  World w;
  Commands commands(w);
  Entity e = w.spawn(Pos{1}, Tag{});
  commands.insert_resource(Counter{5});
  commands.entity(e).remove<Tag>().insert(Name{"n"});
  // The entity was spawned directly and is live, but everything queued for it is still pending:
  // the resource is absent and the tag is in place until apply.
  EXPECT_FALSE(w.has_resource<Counter>());
  EXPECT_TRUE(w.has<Tag>(e));
  commands.apply();
  EXPECT_EQ(w.resource<Counter>()->value, 5);
  EXPECT_FALSE(w.has<Tag>(e));
  EXPECT_EQ(w.get<Name>(e)->text, "n");
  // The same Commands object takes new work after an apply.
  commands.remove_resource<Counter>();
  commands.despawn(e);
  commands.apply();
  EXPECT_FALSE(w.has_resource<Counter>());
  EXPECT_FALSE(w.alive(e));
}

}  // namespace
