// Schedules: ordered lists of systems with run conditions and ordering edges. Owns the order
// (a topological sort by edges, ties broken by registration order) and the command sync points;
// does not own what the systems do.
#pragma once

#include <compare>
#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "orvix/engine/ecs/fwd.hpp"
#include "orvix/engine/ecs/state.hpp"
#include "orvix/engine/ecs/type_index.hpp"
#include "orvix/expected.hpp"

namespace orvix::engine {

/// Names one schedule: a frame stage, or a hook of a state value.
struct ScheduleLabel {
  enum class Kind : std::uint8_t { Stage, Enter, Exit, Transition };
  Kind kind = Kind::Stage;
  /// The stage number, or the type index of the state type for hooks.
  std::size_t id = 0;
  /// The state value for Enter and Exit hooks.
  int value = 0;
  friend auto operator<=>(const ScheduleLabel&, const ScheduleLabel&) = default;
};

/// The frame stages, in the order the frame runs them. Startup runs once, before the first
/// frame. Input (window events into input resources) and Interaction (the UI's pointer pass)
/// belong to the framework; UiPass (text, layout, scroll clamping) and Render (drawing,
/// presenting) too. Launcher systems go into PreUpdate, Update and PostUpdate.
namespace stage {
inline constexpr ScheduleLabel Startup{ScheduleLabel::Kind::Stage, 0};
inline constexpr ScheduleLabel First{ScheduleLabel::Kind::Stage, 1};
inline constexpr ScheduleLabel Input{ScheduleLabel::Kind::Stage, 2};
inline constexpr ScheduleLabel Interaction{ScheduleLabel::Kind::Stage, 3};
inline constexpr ScheduleLabel PreUpdate{ScheduleLabel::Kind::Stage, 4};
inline constexpr ScheduleLabel StateTransition{ScheduleLabel::Kind::Stage, 5};
inline constexpr ScheduleLabel Update{ScheduleLabel::Kind::Stage, 6};
inline constexpr ScheduleLabel PostUpdate{ScheduleLabel::Kind::Stage, 7};
inline constexpr ScheduleLabel UiPass{ScheduleLabel::Kind::Stage, 8};
inline constexpr ScheduleLabel Render{ScheduleLabel::Kind::Stage, 9};
inline constexpr ScheduleLabel Last{ScheduleLabel::Kind::Stage, 10};
inline constexpr std::size_t count = 11;
}  // namespace stage

/// The hook run when state S takes `value`.
template <class S>
ScheduleLabel OnEnter(S value) {
  return {ScheduleLabel::Kind::Enter, type_index<S>(), static_cast<int>(value)};
}
/// The hook run when state S leaves `value`.
template <class S>
ScheduleLabel OnExit(S value) {
  return {ScheduleLabel::Kind::Exit, type_index<S>(), static_cast<int>(value)};
}
/// The hook run between the exit and enter hooks of every transition of S.
template <class S>
ScheduleLabel OnTransition() {
  return {ScheduleLabel::Kind::Transition, type_index<S>(), 0};
}

/// One system with its registration: ordering edges and run conditions.
struct SystemConfig {
  SystemFn fn = nullptr;
  std::string name;
  std::vector<SystemFn> after_;
  std::vector<SystemFn> before_;
  std::vector<Condition> conditions;
  bool on_change_only = false;

  SystemConfig(SystemFn f);  // NOLINT: a bare function converts to a config
  /// Captureless lambdas convert too.
  template <class F>
    requires(std::is_convertible_v<F, SystemFn> && !std::is_same_v<std::decay_t<F>, SystemFn>)
  SystemConfig(F f) : SystemConfig(static_cast<SystemFn>(f)) {}  // NOLINT
  SystemConfig(SystemFn f, std::string n) : fn(f), name(std::move(n)) {}
  /// Runs after `other` in the same schedule; `other` must be registered there.
  SystemConfig& after(SystemFn other) {
    after_.push_back(other);
    return *this;
  }
  /// Runs before `other` in the same schedule; `other` must be registered there.
  SystemConfig& before(SystemFn other) {
    before_.push_back(other);
    return *this;
  }
  /// Runs only in frames where every condition holds.
  SystemConfig& run_if(Condition c) {
    conditions.push_back(std::move(c));
    return *this;
  }
  /// Runs only when something in the world was written since this system's previous run
  /// (`World::last_write`), and always the first time. For systems whose work follows from the
  /// world alone: its resources, components and events, and nothing else (no clock, no worker
  /// thread, no file), so that a run skipped would have done nothing.
  SystemConfig& only_on_change() {
    on_change_only = true;
    return *this;
  }
};

/// Several systems registered together; conditions and edges given here apply to each.
struct SystemSet {
  std::vector<SystemConfig> systems;

  SystemSet(SystemConfig one) : systems{std::move(one)} {}  // NOLINT
  SystemSet(SystemFn one) : systems{SystemConfig(one)} {}  // NOLINT
  template <class F>
    requires(std::is_convertible_v<F, SystemFn> && !std::is_same_v<std::decay_t<F>, SystemFn>)
  SystemSet(F f) : systems{SystemConfig(static_cast<SystemFn>(f))} {}  // NOLINT
  SystemSet(std::initializer_list<SystemConfig> list) : systems(list) {}
  SystemSet& run_if(const Condition& c) {
    for (auto& s : systems) s.run_if(c);
    return *this;
  }
  SystemSet& only_on_change() {
    for (auto& s : systems) s.only_on_change();
    return *this;
  }
  SystemSet& after(SystemFn other) {
    for (auto& s : systems) s.after(other);
    return *this;
  }
  SystemSet& before(SystemFn other) {
    for (auto& s : systems) s.before(other);
    return *this;
  }
};

/// Systems that run one after another, in the order given (each after the previous one).
SystemSet chain(std::initializer_list<SystemConfig> list);

/// A system with an explicit name for error messages. Without one, the name comes from the
/// binary's symbols where it exports them, else the function's address.
inline SystemConfig system(SystemFn fn, std::string name) { return {fn, std::move(name)}; }
#define ORVIX_SYSTEM(fn) ::orvix::engine::system(fn, #fn)

/// A readable name of a function for error messages (its symbol when the binary exports one).
std::string describe_system(SystemFn fn);

/// Whether schedules run each system that skips an unchanged frame anyway, to catch one that
/// would have written something (`Schedule::check_skipped_runs`): on in builds with assertions
/// (debug, the address sanitizer's) and under the thread sanitizer, whose optimised build has
/// none; off in release builds.
#if !defined(NDEBUG) || defined(__SANITIZE_THREAD__)
#define ORVIX_CHECK_SKIPPED_RUNS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)  // clang's spelling of the same
#define ORVIX_CHECK_SKIPPED_RUNS 1
#endif
#endif
#ifdef ORVIX_CHECK_SKIPPED_RUNS
inline constexpr bool k_check_skipped_runs_by_default = true;
#else
inline constexpr bool k_check_skipped_runs_by_default = false;
#endif

/// The registered systems of one schedule and their computed order.
class Schedule {
 public:
  Schedule() = default;
  // The run list points into the registrations: moving keeps them in place, copying would not.
  Schedule(const Schedule&) = delete;
  Schedule& operator=(const Schedule&) = delete;
  Schedule(Schedule&&) noexcept = default;
  Schedule& operator=(Schedule&&) noexcept = default;
  void add(SystemConfig config);
  /// Sorts the systems by their edges into layers. Errors: an edge to a system that this
  /// schedule lacks (naming both), or a cycle.
  Expected<Ok, std::string> build(std::string_view schedule_name);
  /// Runs the systems in order; commands are applied before the first system of each layer
  /// that follows a layer with queued commands, and at the end.
  void run(World& world, Commands& commands);
  /// With `on`, a system registered with `only_on_change()` that skips a frame is run all the
  /// same (when its run conditions hold), and a run that writes to the world or queues a
  /// command ends the process after logging the system's name: such a system depends on more
  /// than the world and would have shown stale state. Writes past change detection
  /// (`bypass_change_detection`, `World::resource_ref`) are not seen. The counters below count
  /// such a run as a skip.
  void check_skipped_runs(bool on) { check_skipped_runs_ = on; }
  [[nodiscard]] bool empty() const { return systems_.empty(); }
  /// System runs so far, and runs skipped because the world had not changed since.
  [[nodiscard]] std::uint64_t runs() const { return runs_; }
  [[nodiscard]] std::uint64_t unchanged_skips() const { return unchanged_skips_; }
  [[nodiscard]] std::size_t size() const { return systems_.size(); }

 private:
  struct Entry {
    SystemConfig config;
    Tick last_run = 0;
    SystemLocals locals;
  };
  /// What a run touches of one system, in run order and side by side, so that an idle frame
  /// reads a few cache lines per schedule instead of every system's whole registration.
  struct Step {
    SystemFn fn;
    const Condition* conditions;
    std::size_t condition_count;
    Entry* entry;
    /// Whether a layer starts here (commands queued so far are applied first).
    bool new_layer;
    bool on_change_only;
  };
  std::vector<Entry> systems_;
  std::vector<Step> steps_;
  std::uint64_t runs_ = 0;
  std::uint64_t unchanged_skips_ = 0;
  std::string name_ = "(unnamed)";
  bool built_ = false;
  bool check_skipped_runs_ = k_check_skipped_runs_by_default;
  void run_skipped(const Step& step, World& world, Commands& commands);
  friend class SystemContext;
};

}  // namespace orvix::engine
