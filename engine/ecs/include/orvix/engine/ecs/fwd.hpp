// Forward declarations of the ECS core. Owns nothing; lets headers name types cheaply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace orvix::engine {

struct Entity;
class World;
class Commands;
class EntityCommands;
class SystemContext;
class App;
template <class T>
class Mut;
template <class T>
struct Events;
template <class T>
struct Opt;

/// A change tick: every system run takes the next one; a write records the current one.
using Tick = std::uint64_t;

/// A system: a free function over its context. Systems are identified by this pointer when
/// ordering edges name them.
using SystemFn = void (*)(SystemContext&);

/// One value a system keeps between its runs, with the function that copies it: the run that
/// checks a skipped frame works on copies, so that it leaves the system as it found it.
struct SystemLocal {
  std::size_t type = 0;
  std::shared_ptr<void> value;
  std::shared_ptr<void> (*copy)(const void*) = nullptr;
};

/// One system's local state, a value per type index. A system keeps a few at most, so a short
/// vector searched in order beats a hash map, whose buckets and nodes an idle frame would have
/// to fetch from memory for every system.
using SystemLocals = std::vector<SystemLocal>;

}  // namespace orvix::engine
