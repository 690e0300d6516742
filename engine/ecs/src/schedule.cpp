#include "orvix/engine/ecs/schedule.hpp"

#include <cxxabi.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "orvix/engine/ecs/context.hpp"
#include "orvix/engine/log.hpp"

namespace orvix::engine {

namespace {
// Names given at registration (ORVIX_SYSTEM), so that an edge to a system registered only in
// another schedule can still name it.
std::unordered_map<SystemFn, std::string>& given_names() {
  static std::unordered_map<SystemFn, std::string> names;
  return names;
}
}  // namespace

std::string describe_system(SystemFn fn) {
  if (auto it = given_names().find(fn); it != given_names().end()) return it->second;
  Dl_info info{};
  void* address = reinterpret_cast<void*>(fn);
  if (dladdr(address, &info) && info.dli_sname) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : info.dli_sname;
    std::free(demangled);
    return name;
  }
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "system@%p", address);
  return buffer;
}

SystemConfig::SystemConfig(SystemFn f) : fn(f) {}

SystemSet chain(std::initializer_list<SystemConfig> list) {
  SystemSet set(list);
  for (std::size_t i = 1; i < set.systems.size(); ++i) set.systems[i].after(set.systems[i - 1].fn);
  return set;
}

void Schedule::add(SystemConfig config) {
  if (config.name.empty()) {
    config.name = describe_system(config.fn);
  } else {
    given_names().emplace(config.fn, config.name);
  }
  systems_.push_back({std::move(config), 0, {}});
  built_ = false;
}

Expected<Ok, std::string> Schedule::build(std::string_view schedule_name) {
  const std::size_t n = systems_.size();
  auto find = [&](SystemFn fn) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < n; ++i)
      if (systems_[i].config.fn == fn) return i;
    return std::nullopt;
  };
  // predecessors[i]: systems that must run before system i.
  std::vector<std::vector<std::size_t>> predecessors(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto& c = systems_[i].config;
    for (SystemFn other : c.after_) {
      auto j = find(other);
      if (!j)
        return unexpected("system " + c.name + " in schedule " + std::string(schedule_name) +
                          " is ordered after " + describe_system(other) + ", which that schedule does not have");
      // Every registration of the same function takes part in the edge.
      for (std::size_t k = 0; k < n; ++k)
        if (systems_[k].config.fn == other) predecessors[i].push_back(k);
    }
    for (SystemFn other : c.before_) {
      auto j = find(other);
      if (!j)
        return unexpected("system " + c.name + " in schedule " + std::string(schedule_name) +
                          " is ordered before " + describe_system(other) + ", which that schedule does not have");
      for (std::size_t k = 0; k < n; ++k)
        if (systems_[k].config.fn == other) predecessors[k].push_back(i);
    }
  }
  // Layers: a system runs in the layer after the latest of its predecessors, so that a sync
  // point between layers makes commands visible exactly to the systems ordered after.
  std::vector<std::size_t> layer(n, 0);
  std::vector<int> state(n, 0);  // 0 unvisited, 1 visiting, 2 done
  std::string cycle;
  auto visit = [&](auto&& self, std::size_t i) -> bool {
    if (state[i] == 2) return true;
    if (state[i] == 1) {
      cycle = systems_[i].config.name;
      return false;
    }
    state[i] = 1;
    std::size_t l = 0;
    for (std::size_t p : predecessors[i]) {
      if (!self(self, p)) return false;
      l = std::max(l, layer[p] + 1);
    }
    layer[i] = l;
    state[i] = 2;
    return true;
  };
  for (std::size_t i = 0; i < n; ++i)
    if (!visit(visit, i))
      return unexpected("systems of schedule " + std::string(schedule_name) + " form an ordering cycle through " + cycle);

  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return layer[a] < layer[b]; });
  steps_.clear();
  steps_.reserve(n);
  for (std::size_t pos = 0; pos < n; ++pos) {
    Entry& entry = systems_[order[pos]];
    const bool new_layer = pos > 0 && layer[order[pos]] != layer[order[pos - 1]];
    steps_.push_back({entry.config.fn, entry.config.conditions.data(), entry.config.conditions.size(), &entry, new_layer,
                      entry.config.on_change_only});
  }
  name_ = schedule_name;
  built_ = true;
  return Ok{};
}

void Schedule::run(World& world, Commands& commands) {
  if (!built_) {
    if (auto built = build("(unnamed)"); !built) std::abort();
  }
  for (const Step& step : steps_) {
    if (step.new_layer && !commands.empty()) commands.apply();
    Entry& entry = *step.entry;
    if (step.on_change_only && entry.last_run != 0 && world.last_write() <= entry.last_run) {
      ++unchanged_skips_;
      if (check_skipped_runs_) run_skipped(step, world, commands);
      continue;
    }
    bool run = std::all_of(step.conditions, step.conditions + step.condition_count,
                           [&](const Condition& c) { return c(world); });
    if (!run) continue;
    Tick this_run = world.increment_change_tick();
    SystemContext ctx(world, commands, entry.last_run, entry.locals);
    step.fn(ctx);
    ++runs_;
    if (world.last_write() >= this_run) world.set_last_writer(entry.config.name);
    entry.last_run = this_run;
    // Whatever is written after this run (commands, later systems, code between frames)
    // carries a newer tick, so this system sees it as changed next time.
    world.increment_change_tick();
  }
  if (!commands.empty()) commands.apply();
}

void Schedule::run_skipped(const Step& step, World& world, Commands& commands) {
  if (!std::all_of(step.conditions, step.conditions + step.condition_count,
                   [&](const Condition& c) { return c(world); }))
    return;
  Entry& entry = *step.entry;
  // The run works on copies of the system's locals: what it keeps there (an outside value it
  // saw, an event cursor) stays for its next real run to see, as in a build without the check.
  SystemLocals copies;
  copies.reserve(entry.locals.size());
  for (const SystemLocal& local : entry.locals) copies.push_back({local.type, local.copy(local.value.get()), local.copy});
  const std::size_t queued = commands.size();
  // A tick of its own, so that any write of this run is newer than every write before it.
  const Tick probe = world.increment_change_tick();
  SystemContext ctx(world, commands, entry.last_run, copies);
  step.fn(ctx);
  world.increment_change_tick();
  const bool wrote = world.last_write() >= probe;
  const bool queued_commands = commands.size() != queued;
  if (!wrote && !queued_commands) return;
  log::get("orvix_engine::ecs")
      ->error(
          "System {} in schedule {} skips frames in which nothing changed, but run in such a frame it {}: it "
          "depends on more than the world (a clock, a thread, a process-wide value) and would show stale "
          "state; "
          "register it without only_on_change() or make it follow the world alone",
          entry.config.name, name_,
          wrote && queued_commands ? "wrote to the world and queued commands"
          : wrote                  ? "wrote to the world"
                                   : "queued commands");
  std::abort();
}

}  // namespace orvix::engine
