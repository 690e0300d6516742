// Forward declarations of the ECS core. Owns nothing; lets headers name types cheaply.
#pragma once

#include <cstddef>
#include <cstdint>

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

}  // namespace orvix::engine
