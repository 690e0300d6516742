// The UI as an application plugin: input resources and events from the window's raw events
// (Input stage), the pointer pass (Interaction stage, before PreUpdate), the layout, text and
// scroll pass (UiPass, after PostUpdate) and drawing when something changed (Render stage).
// Owns those systems and their resources; does not own the window (the platform plugin, which
// must be added first) or any widget.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "orvix/engine/ecs/app.hpp"
#include "orvix/engine/ui/assets.hpp"
#include "orvix/engine/ui/components.hpp"
#include "orvix/engine/ui/input.hpp"

namespace orvix::engine::ui {

/// Resource: fonts tried, in order, for characters a span's font lacks (for example the theme
/// font, then a CJK font). Replace it at run time to change the fallbacks.
struct FontFallbacks {
  std::vector<FontHandle> fonts;
};

/// Resource: counts of the UI pass, for tests and diagnostics.
struct UiStats {
  /// Frames in which the tree was drawn.
  std::uint64_t redraws = 0;
  /// Frames in which the tree was laid out.
  std::uint64_t layouts = 0;
  /// Of the redraws, those that drew only the part of the window that changed into the kept
  /// last frame (the rest of the window keeps its pixels).
  std::uint64_t partial_redraws = 0;
  /// Texts shaped and measured anew: new, changed, at a new scale or after a font change.
  std::uint64_t texts_shaped = 0;
  /// Frames that had a drawing to do and left it to the next, out of time.
  std::uint64_t deferred_draws = 0;
};

/// Everything the UI keeps between frames: the last layout's stacking order for hit testing,
/// text caches, textures and the draw list. A resource; its contents are internal.
class UiState;

/// Adds the UI layer to an app that already has the platform plugin.
struct UiPlugin {
  void build(App& app);
};

/// Forces the next UI pass to lay out and draw even if nothing changed (benchmarks).
void request_full_pass(World& world);

}  // namespace orvix::engine::ui
