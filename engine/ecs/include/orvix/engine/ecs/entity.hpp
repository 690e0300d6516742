// Entity identifiers. Owns the id layout (index plus generation); does not own any storage.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>

namespace orvix::engine {

/// An entity: a slot index and the generation of that slot, so that an id kept after its
/// entity was despawned never refers to a later entity in the same slot.
struct Entity {
  std::uint32_t index = 0xffffffffu;
  std::uint32_t generation = 0;

  /// The id that refers to no entity.
  static constexpr Entity null() { return {}; }
  [[nodiscard]] constexpr bool is_null() const { return index == 0xffffffffu; }
  friend constexpr auto operator<=>(const Entity&, const Entity&) = default;
};

}  // namespace orvix::engine

template <>
struct std::hash<orvix::engine::Entity> {
  std::size_t operator()(const orvix::engine::Entity& e) const noexcept {
    return std::hash<std::uint64_t>{}((std::uint64_t(e.generation) << 32) | e.index);
  }
};
