// The nodes' geometry as the window shows it: the layout last drawn, which the pointer and the
// keyboard act on. Owns nothing of the pass that lays out and draws.
#pragma once

#include <unordered_map>

#include "orvix/engine/ecs/world.hpp"
#include "orvix/engine/ui/components.hpp"

namespace orvix::engine::ui {

/// Resource: each laid-out node's `ComputedNode` in the layout the window shows. A newer layout,
/// in the nodes' `ComputedNode`, can wait up to three frames for its drawing; meanwhile a click,
/// a wheel turn or a Tab press meets this one. Replaced (a change) when a layout is drawn that
/// places a node otherwise.
struct ShownLayout {
  std::unordered_map<Entity, ComputedNode> nodes;
};

/// `e` as the window shows it; none when it is not (not laid out, or not drawn yet). Without the
/// UI pass (no `ShownLayout`), the node's `ComputedNode`.
inline const ComputedNode* shown_node(const World& world, Entity e) {
  const auto* shown = world.resource<ShownLayout>();
  if (!shown) return world.get<ComputedNode>(e);
  const auto it = shown->nodes.find(e);
  return it == shown->nodes.end() ? nullptr : &it->second;
}

}  // namespace orvix::engine::ui
