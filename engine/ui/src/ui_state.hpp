// Internal state of the UI plugin, shared by its systems.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "orvix/engine/ecs/entity.hpp"
#include "orvix/engine/platform/window.hpp"
#include "orvix/engine/ui/draw.hpp"
#include "orvix/engine/ui/layout.hpp"
#include "orvix/engine/ui/plugin.hpp"
#include "orvix/engine/ui/text.hpp"

namespace orvix::engine::ui {

/// A render target that keeps the last frame: owned, freed with its holder.
class FrameTarget {
 public:
  FrameTarget() = default;
  ~FrameTarget() { release(); }
  FrameTarget(const FrameTarget&) = delete;
  FrameTarget& operator=(const FrameTarget&) = delete;
  FrameTarget(FrameTarget&& o) noexcept
      : texture(std::exchange(o.texture, nullptr)),
        owner(o.owner),
        valid(o.valid),
        unsupported(o.unsupported),
        width(o.width),
        height(o.height) {}
  FrameTarget& operator=(FrameTarget&& o) noexcept {
    if (this != &o) {
      release();
      texture = std::exchange(o.texture, nullptr);
      owner = o.owner;
      valid = o.valid;
      unsupported = o.unsupported;
      width = o.width;
      height = o.height;
    }
    return *this;
  }
  void release() {
    if (texture) SDL_DestroyTexture(texture);
    texture = nullptr;
    valid = false;
  }

  /// A render target the size of the output, or null before one was needed or when the
  /// renderer cannot make one.
  SDL_Texture* texture = nullptr;
  SDL_Renderer* owner = nullptr;
  /// Whether `texture` holds the last frame drawn: false after the window asked for a redraw.
  bool valid = false;
  /// The renderer could not make or use a target: every frame is drawn whole, to the output.
  bool unsupported = false;
  int width = 0;
  int height = 0;
};

/// What an output that keeps its pixels between presents holds.
struct OutputFrame {
  SDL_Renderer* owner = nullptr;
  int width = 0;
  int height = 0;
  /// Whether the output holds the last frame drawn: false after the window asked for a redraw.
  bool valid = false;
};

class UiState {
 public:
  /// Keeps the window (and its renderer) alive until the textures below are gone: members are
  /// destroyed in reverse order.
  std::shared_ptr<platform::WindowBackend> backend;
  UiRenderer renderer;

  /// A text's shaped pieces and its lines for the last layout. Dropped (secret runs wiped) when
  /// the text changes or disappears.
  struct TextEntry {
    std::unique_ptr<PreparedText> prepared;
    TextLayout layout;
    TextTextures textures;
    float scale = 0.0F;
    std::uint64_t font_epoch = 0;
    /// Content width the lines were broken for.
    std::optional<float> laid_width;
    /// Renewed with every new shaping or line breaking (`DrawNode::text_version`).
    std::uint64_t version = 0;
  };
  std::uint64_t next_text_version = 1;
  std::unordered_map<Entity, TextEntry> texts;
  /// Texts shaped by a pass that ran out of time, waiting for the pass that completes: the draw
  /// list points into `texts` until then.
  std::unordered_map<Entity, TextEntry> shaped_ahead;
  /// Texts that changed since the last complete pass, kept by a pass that ran out of time (their
  /// change is not seen again).
  std::unordered_set<Entity> unshaped_changes;

  /// Nodes in drawing order (bottom first), physical pixels.
  std::vector<DrawNode> draw_list;

  /// The last drawn frame, kept so that a small change redraws only the pixels it touches: its
  /// nodes, what each showed of its image, and the pixels each could touch.
  struct Drawn {
    std::vector<DrawNode> nodes;
    std::vector<std::uint64_t> image_stamps;
    std::vector<SDL_Rect> bounds;
  };
  Drawn drawn;
  /// The last frame's pixels, made once a change small enough to redraw in part comes along,
  /// where the output does not keep them itself.
  FrameTarget frame;
  OutputFrame output;

  /// A node the pointer can meet, in physical pixels.
  struct Hit {
    Entity entity;
    SDL_FRect rect{};
    /// Undoes the rotations of the node and its ancestors.
    Affine inverse;
    SDL_FRect clip{};
    bool clickable = false;
    bool blocks = false;
  };
  /// The hit targets of the layout last drawn, topmost first: the pointer meets what the window
  /// shows, also while a newer layout waits for its drawing.
  std::vector<Hit> hits;
  /// The newest layout's hit targets and nodes, waiting for its drawing while
  /// `laid_hits_pending`; the nodes then go to `ShownLayout`.
  std::vector<Hit> laid_hits;
  std::unordered_map<Entity, ComputedNode> laid_nodes;
  bool laid_hits_pending = false;

  /// Spawn order of roots, as first seen.
  std::unordered_map<Entity, std::uint64_t> root_seq;
  std::uint64_t next_seq = 0;

  std::uint64_t last_structure = ~std::uint64_t{0};
  std::uint64_t font_epoch = 0;
  LayoutSize last_window{-1.0F, -1.0F};
  float last_scale = 0.0F;
  bool force = true;
  /// The next drawing is of the whole window, whatever changed (`request_full_pass`).
  bool force_whole_drawing = false;
  bool draw_pending = false;
  /// Frames in a row, up to this one, that the oldest change not yet drawn has waited: those
  /// that left its drawing to the next, and before them those that left its shaping.
  int draw_deferrals = 0;
  /// Frames in a row, up to this one, that left the shaping of texts and the layout to the next.
  int pass_deferrals = 0;
  /// A left release seen in the same frame as its press, applied one frame later.
  std::array<bool, 5> deferred_release{};
  platform::CursorIcon applied_cursor = platform::CursorIcon::Arrow;
  bool cursor_applied_once = false;
};

}  // namespace orvix::engine::ui
