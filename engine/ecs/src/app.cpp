/*
 * Runs an application frame by frame: each update moves the clock resource on, runs the stage
 * schedules in a fixed order, and applies state transitions between PreUpdate and StateTransition.
 * Systems are grouped into schedules by label, and finish builds these before a frame runs. Stages
 * and state hooks alike go through run_schedule, so commands queued in one are applied before the
 * next starts. State machines sit in one vector where a sub-state must come after its parent,
 * because the transition code searches only higher indices.
 */
#include "orvix/engine/ecs/app.hpp"

#include <cstdlib>

#include "orvix/engine/log.hpp"

namespace orvix::engine {

namespace {
// Indexed by stage id, so the order must match the ids in the stage namespace.
const char* const k_stage_names[stage::count] = {"Startup",    "First",  "Input",      "Interaction",
                                                  "PreUpdate",  "StateTransition", "Update", "PostUpdate",
                                                  "UiPass",     "Render", "Last"};
}

// update dereferences the clock and time resources without a null check, so they must exist from
// construction on.
App::App() {
  world_.insert_resource(ClockSource{});
  world_.insert_resource(Time{});
  add_event<AppExit>();
}

App::~App() = default;

void App::warn_duplicate_plugin(std::string_view name) {
  log::get("orvix_engine::app")->warn("Plugin {} was already added; ignoring it", name);
}

App& App::add_systems(ScheduleLabel label, SystemSet systems) {
  auto& schedule = schedules_[label];
  for (auto& s : systems.systems) schedule.add(std::move(s));
  // Makes the next update call finish again, which rebuilds the schedules with the new systems.
  finished_ = false;
  return *this;
}

std::string App::label_name(const ScheduleLabel& label) const {
  switch (label.kind) {
    case ScheduleLabel::Kind::Stage:
      return label.id < stage::count ? k_stage_names[label.id] : "Stage" + std::to_string(label.id);
    case ScheduleLabel::Kind::Enter:
      return "OnEnter(" + std::to_string(label.value) + ")";
    case ScheduleLabel::Kind::Exit:
      return "OnExit(" + std::to_string(label.value) + ")";
    case ScheduleLabel::Kind::Transition:
      return "OnTransition";
  }
  return "?";
}

// Stops at the first schedule that fails to build and leaves finished_ unset.
Expected<Ok, std::string> App::finish() {
  for (auto& [label, schedule] : schedules_) {
    schedule.check_skipped_runs(check_skipped_runs_);
    if (auto built = schedule.build(label_name(label)); !built) return built;
  }
  finished_ = true;
  return Ok{};
}

std::shared_ptr<VirtualClock> App::use_virtual_clock() {
  auto clock = std::make_shared<VirtualClock>();
  world_.resource_mut<ClockSource>()->clock = clock;
  return clock;
}

void App::run_schedule(const ScheduleLabel& label) {
  auto it = schedules_.find(label);
  if (it != schedules_.end()) it->second.run(world_, commands_);
  // Schedule::run already applies commands at its end; this covers a label without a schedule,
  // where commands queued earlier would otherwise wait.
  if (!commands_.empty()) commands_.apply();
}

void App::enter_machine(std::size_t index, int value) {
  auto& m = machines_[index];
  // The value is set before the hooks run, so Transition and Enter systems already see the new
  // state.
  m.set_current(world_, value);
  run_schedule({ScheduleLabel::Kind::Transition, m.type, 0});
  run_schedule({ScheduleLabel::Kind::Enter, m.type, value});
  for (std::size_t i = index + 1; i < machines_.size(); ++i)
    if (machines_[i].parent == index && machines_[i].parent_value == value) enter_machine(i, machines_[i].default_value);
}

void App::exit_machine(std::size_t index) {
  auto& m = machines_[index];
  auto value = m.current(world_);
  if (!value) return;
  // Sub-states leave before their parent does.
  for (std::size_t i = machines_.size(); i-- > index + 1;)
    if (machines_[i].parent == index) exit_machine(i);
  // The current value is still in place here, so Exit systems can read the state being left.
  run_schedule({ScheduleLabel::Kind::Exit, m.type, *value});
}

void App::run_transitions() {
  for (std::size_t i = 0; i < machines_.size(); ++i) {
    auto& m = machines_[i];
    if (m.initial_pending) {
      m.initial_pending = false;
      // The result is discarded: the first pass enters the value the machine already holds.
      m.take_next(world_);
      enter_machine(i, *m.current(world_));
      continue;
    }
    auto next = m.take_next(world_);
    if (!next) continue;
    // A request for a sub-state that does not exist now is dropped.
    if (!m.current(world_)) continue;
    exit_machine(i);
    if (m.parent) {
      // A sub-state's own transition leaves its parent alone.
      m.remove_current(world_);
    } else {
      for (std::size_t j = i + 1; j < machines_.size(); ++j)
        if (machines_[j].parent == i) machines_[j].remove_current(world_);
    }
    enter_machine(i, *next);
  }
}

void App::update() {
  if (!finished_) {
    if (auto ok = finish(); !ok) {
      log::get("orvix_engine::app")->error("Invalid application: {}", ok.error());
      std::abort();
    }
  }
  auto& clock = *world_.resource<ClockSource>()->clock;
  Nanos now = clock.now();
  if (!started_) {
    started_ = true;
    start_ = now;
    last_frame_ = now;
    run_schedule(stage::Startup);
  } else {
    // Skipped on the first frame, so events sent during Startup are not swapped before that
    // frame's stages run.
    for (auto& swap : event_updaters_) swap(world_);
  }
  {
    // The clock moves every frame: a system that reads it runs every frame anyway, so this is
    // not a write that wakes the systems that skip unchanged frames.
    auto& time = world_.resource_mut<Time>().bypass_change_detection();
    // With readings of 100, 116 and 133 ms, the deltas are 0, 16 and 17 ms and the last elapsed
    // time is 33 ms.
    time.delta = now - *last_frame_;
    time.elapsed = now - *start_;
    time.frame_start = now;
    last_frame_ = now;
  }
  run_schedule(stage::First);
  run_schedule(stage::Input);
  run_schedule(stage::Interaction);
  run_schedule(stage::PreUpdate);
  // A state requested in PreUpdate or earlier takes effect this frame; one requested in Update
  // waits for the next.
  run_transitions();
  run_schedule(stage::StateTransition);
  run_schedule(stage::Update);
  run_schedule(stage::PostUpdate);
  run_schedule(stage::UiPass);
  run_schedule(stage::Render);
  run_schedule(stage::Last);

  if (auto* exits = world_.resource<Events<AppExit>>()) {
    EventReader<AppExit> reader(exits, &exit_cursor_);
    // The flag stays set once raised, and the frame that sent the event still completes all its
    // stages.
    if (reader.next()) exit_requested_ = true;
  }
}

App::SystemCounts App::system_counts() const {
  SystemCounts counts;
  for (const auto& [label, schedule] : schedules_) {
    counts.runs += schedule.runs();
    counts.unchanged_skips += schedule.unchanged_skips();
  }
  return counts;
}

int App::run() {
  if (auto ok = finish(); !ok) {
    log::get("orvix_engine::app")->error("Invalid application: {}", ok.error());
    return 1;
  }
  // A custom runner replaces the loop and supplies the exit code.
  if (runner_) return runner_(*this);
  while (!exit_requested_) update();
  return 0;
}

}  // namespace orvix::engine
