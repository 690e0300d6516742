// The ECS core in one include: world, queries, commands, events, schedules, states, time, app.
#pragma once

#include "orvix/engine/ecs/app.hpp"
#include "orvix/engine/ecs/commands.hpp"
#include "orvix/engine/ecs/context.hpp"
#include "orvix/engine/ecs/events.hpp"
#include "orvix/engine/ecs/hierarchy.hpp"
#include "orvix/engine/ecs/mut.hpp"
#include "orvix/engine/ecs/query.hpp"
#include "orvix/engine/ecs/schedule.hpp"
#include "orvix/engine/ecs/state.hpp"
#include "orvix/engine/ecs/time.hpp"
#include "orvix/engine/ecs/world.hpp"
