// Systems, ordering, commands' application points, run conditions, events, locals, plugins
// and the application exit.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "orvix/engine/ecs.hpp"

using namespace orvix::engine;

namespace {

std::vector<std::string> g_log;

struct Marker {
  int id = 0;
};

void queue_marker(SystemContext& ctx) { ctx.commands.spawn(Marker{1}); }
void unordered_observer(SystemContext& ctx) {
  g_log.push_back("unordered:" + std::to_string(ctx.query<const Marker>().count()));
}
void ordered_observer(SystemContext& ctx) {
  g_log.push_back("ordered:" + std::to_string(ctx.query<const Marker>().count()));
}
void next_schedule_observer(SystemContext& ctx) {
  g_log.push_back("next:" + std::to_string(ctx.query<const Marker>().count()));
}

TEST(Commands, InvisibleToUnorderedSystemsAndVisibleAfterAnEdgeOrTheSchedule) {
  App app;
  app.add_systems(stage::Update, queue_marker);
  app.add_systems(stage::Update, unordered_observer);
  app.add_systems(stage::Update, SystemConfig(ordered_observer).after(queue_marker));
  app.add_systems(stage::PostUpdate, next_schedule_observer);
  g_log.clear();
  app.update();
  EXPECT_EQ(g_log, (std::vector<std::string>{"unordered:0", "ordered:1", "next:1"}));
}

void a(SystemContext&) { g_log.push_back("a"); }
void b(SystemContext&) { g_log.push_back("b"); }
void c(SystemContext&) { g_log.push_back("c"); }
void d(SystemContext&) { g_log.push_back("d"); }

TEST(Ordering, EdgesAndChainsOrderSystemsDeterministically) {
  App app;
  app.add_systems(stage::Update, SystemConfig(a).after(c));
  app.add_systems(stage::Update, chain({d, c}));
  app.add_systems(stage::Update, SystemConfig(b).before(d));
  g_log.clear();
  app.update();
  EXPECT_EQ(g_log, (std::vector<std::string>{"b", "d", "c", "a"}));
  g_log.clear();
  app.update();
  EXPECT_EQ(g_log, (std::vector<std::string>{"b", "d", "c", "a"}));
}

TEST(Ordering, AnEdgeToAMissingSystemIsAStartUpErrorNamingBoth) {
  App app;
  app.add_systems(stage::Update, ORVIX_SYSTEM(a).after(b));
  app.add_systems(stage::PostUpdate, ORVIX_SYSTEM(b));
  auto result = app.finish();
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("a"), std::string::npos);
  EXPECT_NE(result.error().find("b"), std::string::npos) << result.error();
  EXPECT_NE(result.error().find("Update"), std::string::npos) << result.error();
  EXPECT_EQ(app.run(), 1);
}

TEST(Ordering, ACycleIsAStartUpError) {
  App app;
  app.add_systems(stage::Update, SystemConfig(a).after(b));
  app.add_systems(stage::Update, SystemConfig(b).after(a));
  EXPECT_FALSE(app.finish());
}

struct Gate {
  bool open = false;
};
void gated(SystemContext&) { g_log.push_back("gated"); }

TEST(RunConditions, SystemsRunOnlyWhileTheConditionHolds) {
  App app;
  app.insert_resource(Gate{});
  app.add_systems(stage::Update, SystemConfig(gated).run_if([](const World& w) { return w.resource<Gate>()->open; }));
  g_log.clear();
  app.update();
  app.world().resource_ref<Gate>().open = true;
  app.update();
  EXPECT_EQ(g_log, std::vector<std::string>{"gated"});
}

struct Ping {
  int n = 0;
};
struct Frame {
  int n = 0;
};
void send_ping_on_frame_one(SystemContext& ctx) {
  if (ctx.resource<Frame>()->n == 1) {
    ctx.send(Ping{1});
    ctx.send(Ping{2});
    ctx.send(Ping{3});
  }
}
void read_one_ping(SystemContext& ctx) {
  auto reader = ctx.events<Ping>();
  if (auto* p = reader.next()) g_log.push_back("one:" + std::to_string(p->n));
}
void read_all_pings(SystemContext& ctx) {
  for (const Ping& p : ctx.events<Ping>()) g_log.push_back("all:" + std::to_string(p.n));
}
void late_reader(SystemContext& ctx) {
  // Registered in a schedule that runs only from frame 3 on: by then the events are gone.
  if (ctx.resource<Frame>()->n < 3) return;
  for (const Ping& p : ctx.events<Ping>()) g_log.push_back("late:" + std::to_string(p.n));
}

TEST(Events, EachReaderHasItsOwnCursorAndEventsLiveTwoFrames) {
  App app;
  app.add_event<Ping>();
  app.insert_resource(Frame{});
  app.add_systems(stage::Update, send_ping_on_frame_one);
  app.add_systems(stage::PostUpdate, {read_one_ping, read_all_pings});
  app.add_systems(stage::Last, late_reader);
  std::vector<std::vector<std::string>> frames;
  for (int f = 0; f < 5; ++f) {
    app.world().resource_ref<Frame>().n = f;
    g_log.clear();
    app.update();
    frames.push_back(g_log);
  }
  EXPECT_TRUE(frames[0].empty());
  EXPECT_EQ(frames[1], (std::vector<std::string>{"one:1", "all:1", "all:2", "all:3"}));
  EXPECT_EQ(frames[2], std::vector<std::string>{"one:2"});  // read in the next frame
  EXPECT_TRUE(frames[3].empty());                          // dropped after two frames
  EXPECT_TRUE(frames[4].empty());
}

struct Calls {
  int n = 0;
};
void count_locally(SystemContext& ctx) {
  int& n = ctx.local<Calls>().n;
  ++n;
  g_log.push_back(std::to_string(n));
}

TEST(Systems, LocalStateIsKeptPerRegistration) {
  App app;
  app.add_systems(stage::Update, count_locally);
  app.add_systems(stage::PostUpdate, count_locally);
  g_log.clear();
  app.update();
  app.update();
  EXPECT_EQ(g_log, (std::vector<std::string>{"1", "1", "2", "2"}));
}

void exit_on_third_frame(SystemContext& ctx) {
  if (++ctx.local<Calls>().n == 3) ctx.send(AppExit{});
}
void after_exit_in_same_frame(SystemContext&) { g_log.push_back("still ran"); }

TEST(AppExit, TheLoopEndsAfterTheFrameThatAskedWithStatusZero) {
  App app;
  app.add_systems(stage::Update, exit_on_third_frame);
  app.add_systems(stage::Last, after_exit_in_same_frame);
  g_log.clear();
  EXPECT_EQ(app.run(), 0);
  EXPECT_EQ(g_log.size(), 3u);
}

struct Inner {
  void build(App& app) {
    g_log.push_back("inner");
    app.init_resource<Calls>();
  }
};
struct Outer {
  void build(App& app) {
    g_log.push_back("outer:before");
    app.add_plugin(Inner{});
    g_log.push_back(std::string("outer:after:") + (app.world().has_resource<Calls>() ? "inner built" : "missing"));
  }
};

TEST(Plugins, BuildRunsWhenAddedAndSubPluginsAtOnce) {
  App app;
  g_log.clear();
  app.add_plugin(Outer{});
  app.add_plugin(Inner{});  // a second time: ignored
  EXPECT_EQ(g_log, (std::vector<std::string>{"outer:before", "inner", "outer:after:inner built"}));
}

}  // namespace

namespace on_change {

struct Counter {
  int value = 0;
};
struct Poke {};
int g_runs = 0;
// What each frame of the test does besides the follower: one of the writes the world counts.
enum class Stir { Nothing, Read, Write, Bypass, Event, Spawn, Resource };
Stir g_stir = Stir::Nothing;

void stir(SystemContext& ctx) {
  switch (g_stir) {
    case Stir::Nothing: break;
    case Stir::Read: (void)ctx.resource_mut<Counter>().get(); break;
    case Stir::Write: ctx.resource_mut<Counter>()->value++; break;
    case Stir::Bypass: ctx.resource_mut<Counter>().bypass_change_detection().value++; break;
    case Stir::Event: ctx.send(Poke{}); break;
    case Stir::Spawn: ctx.world.spawn(); break;
    case Stir::Resource: ctx.world.insert_resource(Counter{}); break;
  }
}
void follower(SystemContext&) { ++g_runs; }

}  // namespace on_change

TEST(OnChangeOnly, ASystemRunsFirstAndThenOnlyAfterAWriteOfAnyKind) {
  using namespace on_change;
  // Runs after the stirred frame, with the follower after the writer and before it. An event
  // is readable in the frame it was sent and the next, so it wakes a follower in both.
  struct Case {
    Stir stir;
    int runs_after;
    int runs_before;
  };
  const Case cases[] = {{Stir::Nothing, 0, 0}, {Stir::Read, 0, 0},  {Stir::Bypass, 0, 0},  {Stir::Write, 1, 1},
                        {Stir::Event, 2, 1},   {Stir::Spawn, 1, 1}, {Stir::Resource, 1, 1}};
  for (bool follower_first : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(static_cast<int>(c.stir) * 2 + follower_first);
      App app;
      app.insert_resource(Counter{});
      app.add_event<Poke>();
      // Before the writer the follower sees the write in the next frame, after it in the same one.
      if (follower_first) {
        app.add_systems(stage::Update, SystemConfig(follower).only_on_change().before(stir));
        app.add_systems(stage::Update, stir);
      } else {
        app.add_systems(stage::Update, stir);
        app.add_systems(stage::Update, SystemConfig(follower).only_on_change().after(stir));
      }
      app.check_skipped_runs(false);  // it counts calls, to which checked skips would add
      g_stir = Stir::Nothing;
      g_runs = 0;
      app.update();
      EXPECT_EQ(g_runs, 1) << "the first run always happens";
      app.update();
      app.update();
      EXPECT_EQ(g_runs, 1);
      g_stir = c.stir;
      app.update();
      g_stir = Stir::Nothing;
      app.update();
      app.update();
      const int woken = follower_first ? c.runs_before : c.runs_after;
      EXPECT_EQ(g_runs, 1 + woken);
      EXPECT_EQ(app.system_counts().unchanged_skips, static_cast<std::uint64_t>(5 - woken));
    }
  }
}

TEST(OnChangeOnly, AWriteOrAnEventBetweenFramesWakesItInTheNextFrame) {
  using namespace on_change;
  App app;
  app.insert_resource(Counter{});
  app.add_event<Poke>();
  app.add_systems(stage::Update, SystemConfig(follower).only_on_change());
  app.check_skipped_runs(false);  // it counts calls, to which checked skips would add
  g_runs = 0;
  app.update();
  app.update();
  ASSERT_EQ(g_runs, 1);
  app.world().resource_mut<Counter>()->value = 3;
  app.update();
  EXPECT_EQ(g_runs, 2);
  // An event pushed past the handles, as a test's driver may do.
  app.world().resource_mut<Events<Poke>>().bypass_change_detection().send(Poke{});
  app.update();
  EXPECT_EQ(g_runs, 3);
  app.update();
  EXPECT_EQ(g_runs, 3);
}

namespace skipped_runs {

// What a system that skips unchanged frames reads besides the world: a clock, a worker's
// queue, a process-wide value. Changed between frames, so that the world does not see it.
int g_outside = 0;
enum class Reaction { Nothing, Write, SameValue, Event, Command, Spawn, Resource, State, Bypass };
Reaction g_reaction = Reaction::Nothing;
enum class Light { Green, Red };

struct Seen {
  int value = 0;
  bool operator==(const Seen&) const = default;
};
struct Nudge {};

void follow_outside(SystemContext& ctx) {
  const int now = g_outside;
  if (now == ctx.local<Seen>().value) return;
  ctx.local<Seen>().value = now;
  switch (g_reaction) {
    case Reaction::Nothing:
      break;
    case Reaction::Write:
      ctx.resource_mut<Seen>()->value = now;
      break;
    case Reaction::SameValue:
      ctx.resource_mut<Seen>().set_if_changed(Seen{0});
      break;
    case Reaction::Event:
      ctx.send(Nudge{});
      break;
    case Reaction::Command:
      ctx.commands.push([](World&) {});
      break;
    case Reaction::Spawn:
      ctx.commands.spawn();
      break;
    case Reaction::Resource:
      ctx.world.insert_resource(Seen{now});
      break;
    case Reaction::State:
      ctx.set_next_state(Light::Red);
      break;
    case Reaction::Bypass:
      ctx.resource_mut<Seen>().bypass_change_detection().value = now;
      break;
  }
}

/// An app whose follower skips frames from the second on, its run condition holding from then
/// on while `gate_open`; `check` turns the check on or off, else the build's default holds.
/// Then a frame with a change and the gate open, in which the follower runs for real and writes
/// the outside value it sees as new; returns what it wrote (0 when it saw nothing new).
int run_three_frames(Reaction reaction, std::optional<bool> check, bool gate_open = true) {
  App app;
  if (check) app.check_skipped_runs(*check);
  app.insert_resource(Seen{});
  app.insert_resource(Gate{true});
  app.add_event<Nudge>();
  app.init_state(Light::Green);
  app.add_systems(stage::Update, ORVIX_SYSTEM(follow_outside).only_on_change().run_if([](const World& w) {
    return w.resource<Gate>()->open;
  }));
  g_reaction = reaction;
  g_outside = 0;
  app.update();
  app.world().resource_ref<Gate>().open = gate_open;
  app.update();
  g_outside = 1;  // the world does not see this
  app.update();
  g_reaction = Reaction::Write;
  app.world().resource_mut<Gate>()->open = true;
  app.update();
  return app.world().resource<Seen>()->value;
}

TEST(SkippedRuns, ASystemThatWouldWriteInAFrameItSkipsEndsTheProcessNamingIt) {
  struct Case {
    const char* what;
    Reaction reaction;
  };
  const Case cases[] = {{"a value written", Reaction::Write},        {"an event sent", Reaction::Event},
                        {"a command queued", Reaction::Command},     {"an entity reserved", Reaction::Spawn},
                        {"a resource inserted", Reaction::Resource}, {"a state requested", Reaction::State}};
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_DEATH(run_three_frames(c.reaction, true), "System follow_outside in schedule Update skips frames");
  }
}

TEST(SkippedRuns, ASkippedSystemThatWritesNothingOrWhoseConditionFailsRunsOnAsWithoutTheCheck) {
  // Reading, an unchanged value, a write past change detection, and a run condition that does
  // not hold (the system would not have run even in a changed frame). The checked run of the
  // skipped frame sees the outside change too, but keeps nothing of it: the next real run sees
  // it as new and writes it, as it does without the check.
  struct Case {
    const char* what;
    Reaction reaction;
    bool check;
    bool gate_open;
  };
  const Case cases[] = {{"reading", Reaction::Nothing, true, true},
                        {"an unchanged value", Reaction::SameValue, true, true},
                        {"a write past change detection", Reaction::Bypass, true, true},
                        {"a condition that fails", Reaction::Write, true, false},
                        {"unchecked", Reaction::Write, false, true},
                        {"unchecked, reading", Reaction::Nothing, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run_three_frames(c.reaction, c.check, c.gate_open), 1);
  }
}

// Builds with assertions, and the thread sanitizer's optimised one.
#ifdef ORVIX_CHECK_SKIPPED_RUNS
TEST(SkippedRuns, CheckedBuildsCheckEverySkippedSystemByDefault) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(run_three_frames(Reaction::Write, std::nullopt), "follow_outside");
}
#endif

}  // namespace skipped_runs
