// States and sub-states: initial entry, hook order, lifecycle, requests and commands between hooks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvix/engine/ecs.hpp"

using namespace orvix::engine;

namespace {

// Drives a two-level state machine frame by frame and compares the exact sequence of hooks that
// ran. The hooks and one gated Update system append to g_hooks; Fixture::frame clears that log,
// runs one update and returns a copy, so each expectation covers a single frame. Requests are
// placed in the NextState resources between frames, or by a system in the last test, and take
// effect during the next transition step. Sub lives only while Top is Ready, so a request for it
// counts only then.
enum class Top { Loading, Ready, Other };
enum class Sub { First, Second };

std::vector<std::string> g_hooks;

void enter_loading(SystemContext&) { g_hooks.push_back("enter Loading"); }
void exit_loading(SystemContext&) { g_hooks.push_back("exit Loading"); }
void enter_ready(SystemContext& ctx) {
  g_hooks.push_back("enter Ready");
  // Each entry into Ready adds one int entity and nothing removes it, so enter_first counts 1 on
  // the first entry and 2 on the second.
  ctx.commands.spawn(int{42});
}
void exit_ready(SystemContext&) { g_hooks.push_back("exit Ready"); }
void enter_first(SystemContext& ctx) {
  // Commands of the parent's enter hook are applied before the sub-state's hook runs.
  g_hooks.push_back("enter First:" + std::to_string(ctx.query<const int>().count()));
}
void exit_first(SystemContext&) { g_hooks.push_back("exit First"); }
void enter_second(SystemContext&) { g_hooks.push_back("enter Second"); }
void exit_second(SystemContext&) { g_hooks.push_back("exit Second"); }
void transition_top(SystemContext&) { g_hooks.push_back("transition Top"); }
void in_ready_only(SystemContext&) { g_hooks.push_back("update in Ready"); }

struct Fixture {
  App app;
  Fixture() {
    app.init_state<Top>(Top::Loading);
    app.add_sub_state<Sub>(Top::Ready);
    app.add_systems(OnEnter(Top::Loading), enter_loading);
    app.add_systems(OnExit(Top::Loading), exit_loading);
    app.add_systems(OnEnter(Top::Ready), enter_ready);
    app.add_systems(OnExit(Top::Ready), exit_ready);
    app.add_systems(OnEnter(Sub::First), enter_first);
    app.add_systems(OnExit(Sub::First), exit_first);
    app.add_systems(OnEnter(Sub::Second), enter_second);
    app.add_systems(OnExit(Sub::Second), exit_second);
    app.add_systems(OnTransition<Top>(), transition_top);
    app.add_systems(stage::Update, SystemConfig(in_ready_only).run_if(in_state(Top::Ready)));
  }
  std::vector<std::string> frame() {
    g_hooks.clear();
    app.update();
    return g_hooks;
  }
  void request(Top t) { app.world().resource_ref<NextState<Top>>().set(t); }
  // NextState<Sub> can be written even while State<Sub> is absent, which lets the test make a
  // request that must be dropped.
  void request(Sub s) { app.world().resource_ref<NextState<Sub>>().set(s); }
  bool has_sub() { return app.world().has_resource<State<Sub>>(); }
};

using V = std::vector<std::string>;

TEST(States, LifecycleAndHookOrder) {
  Fixture f;
  EXPECT_EQ(f.frame(), (V{"transition Top", "enter Loading"}));
  EXPECT_FALSE(f.has_sub());

  f.request(Sub::Second);  // the sub-state does not exist: dropped
  EXPECT_EQ(f.frame(), V{});
  EXPECT_FALSE(f.has_sub());

  f.request(Top::Other);
  f.request(Top::Ready);  // the last request of a frame wins
  // Exits come first, then the transition hook, then the enter hooks from parent to sub-state, and
  // Update last. Top::Other leaves no trace because Ready replaced it.
  EXPECT_EQ(f.frame(), (V{"exit Loading", "transition Top", "enter Ready", "enter First:1", "update in Ready"}));
  EXPECT_TRUE(f.has_sub());
  EXPECT_EQ(f.app.world().resource<State<Sub>>()->current, Sub::First);

  f.request(Sub::Second);
  EXPECT_EQ(f.frame(), (V{"exit First", "enter Second", "update in Ready"}));

  f.request(Sub::Second);  // the current value again re-runs exit and enter
  EXPECT_EQ(f.frame(), (V{"exit Second", "enter Second", "update in Ready"}));

  f.request(Top::Other);  // sub-state exits before its parent and disappears
  EXPECT_EQ(f.frame(), (V{"exit Second", "exit Ready", "transition Top"}));
  EXPECT_FALSE(f.has_sub());

  f.request(Top::Ready);  // re-created with its default value
  EXPECT_EQ(f.frame(), (V{"transition Top", "enter Ready", "enter First:2", "update in Ready"}));
}

TEST(States, RequestsFromSystemsApplyInTheSameFrameBeforeUpdate) {
  Fixture f;
  // Uses up the initial entry into Loading, so the next frame starts from a settled state in which
  // the lambda's condition holds.
  f.frame();
  f.app.add_systems(stage::PreUpdate, [](SystemContext& ctx) {
    if (ctx.state<Top>() == Top::Loading) ctx.set_next_state(Top::Ready);
  });
  auto hooks = f.frame();
  // A request held over to the next frame would leave this log empty, and back() on an empty
  // vector is undefined, so the test stops here in that case.
  ASSERT_FALSE(hooks.empty());
  EXPECT_EQ(hooks.back(), "update in Ready");
}

}  // namespace
