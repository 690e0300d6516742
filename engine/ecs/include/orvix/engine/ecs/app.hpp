// The application: plugins, resources, events, schedules, state machines and the frame.
// Owns the order of a frame and of state transitions; does not own a window (the platform
// plugin installs a runner that drives frames).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orvix/engine/ecs/commands.hpp"
#include "orvix/engine/ecs/context.hpp"
#include "orvix/engine/ecs/events.hpp"
#include "orvix/engine/ecs/schedule.hpp"
#include "orvix/engine/ecs/state.hpp"
#include "orvix/engine/ecs/time.hpp"
#include "orvix/engine/ecs/unique_function.hpp"
#include "orvix/engine/ecs/world.hpp"

namespace orvix::engine {

/// A plugin: anything with `void build(App&)`. Its build step runs when it is added; plugins it
/// adds from there are built at once, in place.
template <class P>
concept Plugin = requires(P p, App& app) { p.build(app); };

/// The application. A frame (`update`) runs, in order: the event buffers swap and the time
/// advances; First, Input, Interaction, PreUpdate; the state transitions (for each state, in
/// registration order, parents before their sub-states: exit hooks of sub-states, then the
/// state's exit hook, its transition hook and its enter hook, then the enter hooks of
/// sub-states that now exist; commands applied after each hook); then Update, PostUpdate,
/// UiPass, Render and Last. Startup runs once, before the first frame. The initial value of
/// every state is entered in the first frame's transition step.
class App {
 public:
  App();
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  template <Plugin P>
  App& add_plugin(P plugin) {
    auto key = type_index<P>();
    if (std::find(plugins_.begin(), plugins_.end(), key) != plugins_.end()) {
      warn_duplicate_plugin(type_name<P>());
      return *this;
    }
    plugins_.push_back(key);
    plugin.build(*this);
    return *this;
  }
  template <Plugin P>
  [[nodiscard]] bool has_plugin() const {
    return std::find(plugins_.begin(), plugins_.end(), type_index<P>()) != plugins_.end();
  }

  template <class R>
  App& insert_resource(R&& value) {
    world_.insert_resource(std::forward<R>(value));
    return *this;
  }
  template <class R>
  App& init_resource() {
    world_.init_resource<R>();
    return *this;
  }
  /// Registers event type E: its queue resource and its buffer swap at the start of a frame.
  template <class E>
  App& add_event() {
    if (world_.has_resource<Events<E>>()) return *this;
    world_.insert_resource(Events<E>{});
    event_updaters_.push_back([](World& w) {
      auto& events = w.resource_mut<Events<E>>().bypass_change_detection();
      // Events sent outside a system (by a test between frames, say) reach the readers that
      // skip unchanged frames too.
      if (!events.current.empty()) w.note_write();
      if (!events.current.empty() || !events.previous.empty()) events.update();
    });
    return *this;
  }

  App& add_systems(ScheduleLabel label, SystemSet systems);

  /// Registers a state machine with its initial value (entered in the first frame).
  template <class S>
  App& init_state(S initial = S{}) {
    world_.insert_resource(State<S>{initial});
    world_.insert_resource(NextState<S>{});
    machines_.push_back(make_machine<S>(std::nullopt, 0, initial, true));
    return *this;
  }
  /// Registers S as a sub-state of P: it exists, starting at `S{}`, only while P is
  /// `parent_value`. P must be registered first.
  template <class S, class P>
  App& add_sub_state(P parent_value) {
    std::optional<std::size_t> parent;
    for (std::size_t i = 0; i < machines_.size(); ++i)
      if (machines_[i].type == type_index<P>()) parent = i;
    world_.insert_resource(NextState<S>{});
    machines_.push_back(make_machine<S>(parent, static_cast<int>(parent_value), S{}, false));
    return *this;
  }

  /// Checks every schedule (edges, cycles). Runs once before the first frame; an error names the
  /// systems involved.
  Expected<Ok, std::string> finish();
  /// Runs one frame (finishing the app first if needed; an invalid app aborts after logging).
  void update();
  /// Whether an `AppExit` was sent: the loop ends after the frame that sent it.
  [[nodiscard]] bool exit_requested() const { return exit_requested_; }

  /// Replaces how `run` drives frames (the window shell installs its loop here).
  void set_runner(UniqueFunction<int(App&)> runner) { runner_ = std::move(runner); }
  /// Runs frames until exit with the installed runner (by default: frames back to back).
  /// Returns the process exit status: 0 when the loop ended normally, 1 when the app was invalid.
  int run();

  World& world() { return world_; }
  /// System runs so far over every schedule, and the runs skipped because nothing in the world
  /// had changed since (`SystemConfig::only_on_change`).
  struct SystemCounts {
    std::uint64_t runs = 0;
    std::uint64_t unchanged_skips = 0;
  };
  [[nodiscard]] SystemCounts system_counts() const;
  /// Whether every schedule runs its systems that skip unchanged frames anyway and ends the
  /// process when such a run writes (`Schedule::check_skipped_runs`). Defaults to
  /// `k_check_skipped_runs_by_default`; a test that counts a system's calls turns it off.
  App& check_skipped_runs(bool on) {
    check_skipped_runs_ = on;
    finished_ = false;
    return *this;
  }
  /// Installs a virtual clock and returns it, for tests.
  std::shared_ptr<VirtualClock> use_virtual_clock();

 private:
  struct Machine {
    std::size_t type = 0;
    std::optional<std::size_t> parent;
    int parent_value = 0;
    int default_value = 0;
    bool initial_pending = false;
    std::function<std::optional<int>(World&)> current;
    std::function<void(World&, int)> set_current;
    std::function<void(World&)> remove_current;
    std::function<std::optional<int>(World&)> take_next;
  };
  template <class S>
  Machine make_machine(std::optional<std::size_t> parent, int parent_value, S initial, bool pending) {
    Machine m;
    m.type = type_index<S>();
    m.parent = parent;
    m.parent_value = parent_value;
    m.default_value = static_cast<int>(initial);
    m.initial_pending = pending;
    m.current = [](World& w) -> std::optional<int> {
      if (auto* s = w.resource<State<S>>()) return static_cast<int>(s->current);
      return std::nullopt;
    };
    m.set_current = [](World& w, int v) { w.insert_resource(State<S>{static_cast<S>(v)}); };
    m.remove_current = [](World& w) { w.remove_resource<State<S>>(); };
    m.take_next = [](World& w) -> std::optional<int> {
      auto next = w.resource_mut<NextState<S>>();
      if (!next || !next.get().pending) return std::nullopt;
      int v = static_cast<int>(*next.get().pending);
      next->pending.reset();
      return v;
    };
    return m;
  }
  void warn_duplicate_plugin(std::string_view name);
  void run_schedule(const ScheduleLabel& label);
  void run_transitions();
  void enter_machine(std::size_t index, int value);
  void exit_machine(std::size_t index);
  std::string label_name(const ScheduleLabel& label) const;

  World world_;
  Commands commands_{world_};
  std::map<ScheduleLabel, Schedule> schedules_;
  std::vector<std::function<void(World&)>> event_updaters_;
  std::vector<Machine> machines_;
  std::vector<std::size_t> plugins_;
  UniqueFunction<int(App&)> runner_;
  std::uint64_t exit_cursor_ = 0;
  std::optional<Nanos> start_;
  std::optional<Nanos> last_frame_;
  bool finished_ = false;
  bool started_ = false;
  bool exit_requested_ = false;
  bool check_skipped_runs_ = k_check_skipped_runs_by_default;
};

}  // namespace orvix::engine
