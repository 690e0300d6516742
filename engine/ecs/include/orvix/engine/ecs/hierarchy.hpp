// Parent and child links between entities. Owns the two link components; the world keeps them
// consistent (a child has one parent and appears once in that parent's ordered children).
#pragma once

#include <vector>

#include "orvix/engine/ecs/entity.hpp"

namespace orvix::engine {

/// The parent of an entity. Written only by the world's hierarchy operations.
struct Parent {
  Entity entity;
  friend bool operator==(const Parent&, const Parent&) = default;
};

/// The ordered children of an entity (first child first). Written only by the world's
/// hierarchy operations.
struct Children {
  std::vector<Entity> entities;
  friend bool operator==(const Children&, const Children&) = default;
};

}  // namespace orvix::engine
