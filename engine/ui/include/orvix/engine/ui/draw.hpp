// Drawing of prepared nodes into an SDL_Renderer: rounded, anti-aliased backgrounds, borders and
// outlines as triangle meshes, images and text runs as textured quads, rotation and clipping.
// Owns the textures it uploads; does not decide what to draw or in which order (the UI pass
// sorts nodes into stacking order first).
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "orvix/engine/ecs/entity.hpp"
#include "orvix/engine/ui/assets.hpp"
#include "orvix/engine/ui/style.hpp"
#include "orvix/engine/ui/text.hpp"

namespace orvix::engine::ui {

/// A 2-D affine map: (x, y) → (a·x + c·y + tx, b·x + d·y + ty).
struct Affine {
  float a = 1.0F;
  float b = 0.0F;
  float c = 0.0F;
  float d = 1.0F;
  float tx = 0.0F;
  float ty = 0.0F;
  [[nodiscard]] SDL_FPoint apply(float x, float y) const { return {a * x + c * y + tx, b * x + d * y + ty}; }
  /// This map after `other` (other first).
  [[nodiscard]] Affine then_after(const Affine& other) const;
  /// Rotation by `radians` (clockwise on screen, y down) about (cx, cy).
  static Affine rotation_about(float radians, float cx, float cy);
  [[nodiscard]] bool is_identity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }
};

/// A line drawn outside the border box: `width` thick, `offset` away from it.
struct Outline {
  float width = 0.0F;
  float offset = 0.0F;
  Color color;
  friend bool operator==(const Outline&, const Outline&) = default;
};

/// Textures of one laid-out text, one per run, made when first drawn and freed with the entry.
/// Entries of secret texts are dropped (and their run strings wiped) as soon as the text
/// changes or goes away.
class TextTextures {
 public:
  TextTextures() = default;
  ~TextTextures() { clear(); }
  TextTextures(const TextTextures&) = delete;
  TextTextures& operator=(const TextTextures&) = delete;
  TextTextures(TextTextures&& o) noexcept : textures_(std::move(o.textures_)) { o.textures_.clear(); }
  TextTextures& operator=(TextTextures&& o) noexcept {
    if (this != &o) {
      clear();
      textures_ = std::move(o.textures_);
      o.textures_.clear();
    }
    return *this;
  }
  /// The texture of run `index`, rasterised on first use (null when its font is not ready).
  SDL_Texture* get(SDL_Renderer* renderer, std::size_t index, const GlyphRun& run);
  void clear();
  /// Runs asked for so far: the last one asked for and those before it.
  [[nodiscard]] std::size_t reached() const { return textures_.size(); }

 private:
  std::vector<SDL_Texture*> textures_;
};

/// One node ready to draw, in physical pixels of the target.
struct DrawNode {
  /// The entity drawn, by which two draw lists are matched (not part of its look).
  Entity entity;
  /// Border box before `transform`.
  SDL_FRect rect{};
  Edges border;
  Edges padding;
  BorderRadius radius;
  Color background;
  Color border_color;
  std::optional<Outline> outline;
  /// Rotation of this node and its ancestors, about their centres.
  Affine transform;
  /// Clip from ancestors that clip their overflow, in target pixels.
  std::optional<SDL_Rect> clip;
  /// An image stretched over the content box.
  ImageHandle image;
  Color image_tint = Color::white();
  bool image_flip_x = false;
  /// Text laid out for the content box, with its run textures.
  const TextLayout* text = nullptr;
  TextTextures* text_textures = nullptr;
  /// Changes whenever `text` was shaped or broken into lines anew, so that two draw lists can
  /// be compared without looking into layouts that may be gone.
  std::uint64_t text_version = 0;
  /// Physical pixels per logical pixel (text layouts are logical).
  float scale = 1.0F;
};

/// Whether two nodes draw the same pixels: every field compared, texts by version and images by
/// handle (whether the image itself changed since is the caller's to check).
bool same_look(const DrawNode& a, const DrawNode& b);

/// What an image node shows of its image now: 0 while nothing (no image, not loaded), else a
/// value that changes with each new version of its pixels.
std::uint64_t image_stamp(const DrawNode& node);

/// Uploads and keeps image textures for one renderer, and draws lists of nodes.
class UiRenderer {
 public:
  UiRenderer() = default;
  ~UiRenderer();
  UiRenderer(const UiRenderer&) = delete;
  UiRenderer& operator=(const UiRenderer&) = delete;
  UiRenderer(UiRenderer&&) noexcept;
  UiRenderer& operator=(UiRenderer&&) noexcept;

  /// Draws `nodes` in order (first at the bottom) into `renderer`. With `only` given, nodes
  /// whose `bounds` miss it are skipped (they would draw nothing there).
  void draw(SDL_Renderer* renderer, std::span<const DrawNode> nodes, const SDL_Rect* only = nullptr,
            std::span<const SDL_Rect> bounds = {});
  /// The target pixels `node` can touch (feathered edges, outlines and text runs included),
  /// rounded outwards and cut by the node's clip; empty when it draws nothing. Rasterises the
  /// node's text runs if they are not yet.
  SDL_Rect bounds(SDL_Renderer* renderer, const DrawNode& node);
  /// Uploads the image of `node` to its texture a band of rows at a time, asking `out_of_time`
  /// after each band but the last; whether the texture is complete (or the node has no image
  /// to draw). A large picture's upload can so be spread over frames; drawing a node whose
  /// upload is not complete completes it first.
  bool upload_image(SDL_Renderer* renderer, const DrawNode& node, const std::function<bool()>& out_of_time);
  /// Whether the image of `node` is in its texture whole (or there is none to draw).
  [[nodiscard]] bool image_complete(const DrawNode& node) const;
  /// Whether `node` draws the same pixels when cut by a clip as the same pixels of it uncut:
  /// not so for an image stretched or turned (the renderer samples a cut image from other
  /// source positions), so a partial redraw over such a node is drawn whole instead.
  static bool clips_exactly(const DrawNode& node);

  /// Frees textures of images no handle refers to any more.
  void collect_garbage();
  /// Frees every texture (before the renderer goes away).
  void release();

 private:
  struct ImageTexture {
    std::weak_ptr<ImageAsset> asset;
    std::uint64_t version = 0;
    SDL_Texture* texture = nullptr;
    /// The image has no transparent pixel.
    bool opaque = false;
    /// Rows uploaded so far, from the top: the texture is drawn only once all are.
    std::uint32_t rows_uploaded = 0;
  };
  /// Whether `entry` holds a texture of this version of `image`.
  static bool current(const ImageTexture& entry, const ImageAsset& image);
  /// Frees the textures of another renderer, which this one cannot draw.
  void adopt(SDL_Renderer* renderer);
  /// The texture entry of `image`, made (empty) when missing or outdated; null when the image
  /// is not ready or no texture can be made.
  ImageTexture* image_entry(SDL_Renderer* renderer, const ImageHandle& image);
  /// Uploads the rows of `px` not yet in `entry`'s texture, band by band, until done or
  /// `out_of_time`; whether all are.
  static bool upload_rows(ImageTexture& entry, const RgbaPixels& px, const std::function<bool()>& out_of_time);
  /// Draws the image of `node` into `content`; an opaque image under an opaque tint is copied
  /// without blending.
  void draw_image(SDL_Renderer* renderer, const DrawNode& node, SDL_FRect content);
  SDL_Texture* image_texture(SDL_Renderer* renderer, const ImageHandle& image);
  std::unordered_map<const ImageAsset*, ImageTexture> images_;
  SDL_Renderer* renderer_ = nullptr;
};

}  // namespace orvix::engine::ui
