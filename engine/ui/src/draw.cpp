// Meshes for rounded boxes. SDL_RenderGeometry does not anti-alias, so curved and slanted edges
// get a one-pixel ring of vertices that fade to transparent outside the exact edge; edges along
// the pixel grid stay crisp. Each shape is drawn as one mesh, since the software renderer leaves
// seams between separately drawn translucent triangles.
#include "orvix/engine/ui/draw.hpp"

#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orvix::engine::ui {
namespace {

struct PathPoint {
  SDL_FPoint p;
  /// Outward direction scaled so that moving by `n * d` moves the neighbouring edges by d.
  SDL_FPoint n;
};

struct Radii {
  float rx[4] = {0, 0, 0, 0};
  float ry[4] = {0, 0, 0, 0};
};

SDL_Color to_sdl(Color c, float alpha_factor = 1.0F) {
  auto u8 = [](float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0F, 1.0F) * 255.0F)); };
  return {u8(c.r), u8(c.g), u8(c.b), u8(c.a * alpha_factor)};
}

/// Radii in the order top-left, top-right, bottom-right, bottom-left, scaled down together
/// when adjacent radii do not fit the side (so that huge radii give a circle or a pill).
Radii fit_radii(const BorderRadius& r, float w, float h) {
  Radii out;
  const float in[4] = {r.top_left, r.top_right, r.bottom_right, r.bottom_left};
  const float cap = std::max(0.0F, std::min(w, h));
  for (int i = 0; i < 4; ++i) out.rx[i] = out.ry[i] = std::clamp(in[i], 0.0F, cap);
  double f = 1.0;
  auto limit = [&](double side, double a, double b) {
    if (a + b > side && a + b > 0) f = std::min(f, side / (a + b));
  };
  limit(w, out.rx[0], out.rx[1]);
  limit(w, out.rx[3], out.rx[2]);
  limit(h, out.ry[0], out.ry[3]);
  limit(h, out.ry[1], out.ry[2]);
  for (int i = 0; i < 4; ++i) {
    out.rx[i] = static_cast<float>(out.rx[i] * f);
    out.ry[i] = static_cast<float>(out.ry[i] * f);
  }
  return out;
}

int segments_for(float radius) {
  if (radius <= 0.0F) return 0;
  // Keep the chord within about a tenth of a pixel of the arc.
  const double step = std::acos(std::max(0.0, 1.0 - 0.1 / radius));
  return std::clamp(static_cast<int>(std::ceil((std::numbers::pi / 2.0) / step)), 2, 32);
}

/// The boundary of a rounded box, clockwise from the top-left corner; `segs` per corner so that
/// two concentric paths can share vertex counts.
void rounded_path(std::vector<PathPoint>& out, SDL_FRect box, const Radii& r, const int segs[4]) {
  out.clear();
  const float cx[4] = {box.x + r.rx[0], box.x + box.w - r.rx[1], box.x + box.w - r.rx[2], box.x + r.rx[3]};
  const float cy[4] = {box.y + r.ry[0], box.y + r.ry[1], box.y + box.h - r.ry[2], box.y + box.h - r.ry[3]};
  const float sharp_nx[4] = {-1, 1, 1, -1};
  const float sharp_ny[4] = {-1, -1, 1, 1};
  for (int k = 0; k < 4; ++k) {
    const int n = segs[k];
    if (r.rx[k] <= 0.0F || r.ry[k] <= 0.0F) {
      for (int i = 0; i <= n; ++i) {
        out.push_back({{cx[k], cy[k]}, {sharp_nx[k], sharp_ny[k]}});
      }
      continue;
    }
    const double start = std::numbers::pi * (1.0 + 0.5 * k);
    for (int i = 0; i <= n; ++i) {
      const double t = start + (std::numbers::pi / 2.0) * i / n;
      const auto c = static_cast<float>(std::cos(t));
      const auto s = static_cast<float>(std::sin(t));
      float nx = c / r.rx[k];
      float ny = s / r.ry[k];
      const float len = std::hypot(nx, ny);
      out.push_back({{cx[k] + r.rx[k] * c, cy[k] + r.ry[k] * s}, {nx / len, ny / len}});
    }
  }
}

class MeshBuilder {
 public:
  void clear() {
    v_.clear();
    idx_.clear();
  }
  int vertex(SDL_FPoint p, SDL_Color color) {
    SDL_Vertex vx{};
    vx.position = p;
    vx.color = color;
    v_.push_back(vx);
    return static_cast<int>(v_.size() - 1);
  }
  void tri(int a, int b, int c) {
    idx_.push_back(a);
    idx_.push_back(b);
    idx_.push_back(c);
  }
  void quad(int a, int b, int c, int d) {
    tri(a, b, c);
    tri(a, c, d);
  }
  void draw(SDL_Renderer* r) {
    if (idx_.empty()) return;
    SDL_RenderGeometry(r, nullptr, v_.data(), static_cast<int>(v_.size()), idx_.data(), static_cast<int>(idx_.size()));
  }

 private:
  std::vector<SDL_Vertex> v_;
  std::vector<int> idx_;
};

// The software rasteriser truncates vertex positions to whole pixels: rounding them to 1/1024 px
// first keeps a rotated edge meant to lie on a pixel boundary from slipping one pixel inwards.
float snap(float v) { return std::round(v * 1024.0F) / 1024.0F; }

/// A path point mapped to the target: position and outward direction.
struct TargetPoint {
  SDL_FPoint p;
  SDL_FPoint n;
};

void to_target(const std::vector<PathPoint>& path, const Affine& t, std::vector<TargetPoint>& out) {
  out.clear();
  for (const auto& pp : path) {
    const SDL_FPoint p = t.apply(pp.p.x, pp.p.y);
    out.push_back({{snap(p.x), snap(p.y)}, {t.a * pp.n.x + t.c * pp.n.y, t.b * pp.n.x + t.d * pp.n.y}});
  }
}

/// Edges along the pixel grid need no smoothing (and would get a half-transparent fringe if
/// they had it); curved and slanted ones fade out over one pixel.
bool needs_feather(SDL_FPoint a, SDL_FPoint b) {
  const float dx = std::fabs(a.x - b.x);
  const float dy = std::fabs(a.y - b.y);
  if (dx < 1e-4F && dy < 1e-4F) return false;
  return dx > 1e-3F && dy > 1e-3F;
}

/// A fade of one pixel from `a`–`b` in the direction of the normals (or against them).
void feather(MeshBuilder& m, const TargetPoint& a, const TargetPoint& b, Color color, float direction) {
  const SDL_Color solid = to_sdl(color);
  const SDL_Color clear = to_sdl(color, 0.0F);
  const int i0 = m.vertex(a.p, solid);
  const int i1 = m.vertex(b.p, solid);
  const int i2 = m.vertex({a.p.x + a.n.x * direction, a.p.y + a.n.y * direction}, clear);
  const int i3 = m.vertex({b.p.x + b.n.x * direction, b.p.y + b.n.y * direction}, clear);
  m.quad(i0, i1, i3, i2);
}

/// A filled convex shape, smoothed outwards where its edge is curved or slanted.
void fill_path(MeshBuilder& m, const std::vector<PathPoint>& path, const Affine& t, Color color) {
  if (path.empty()) return;
  std::vector<TargetPoint> pts;
  to_target(path, t, pts);
  const SDL_Color solid = to_sdl(color);
  SDL_FPoint centre{0, 0};
  for (const auto& p : pts) {
    centre.x += p.p.x;
    centre.y += p.p.y;
  }
  centre.x /= static_cast<float>(pts.size());
  centre.y /= static_cast<float>(pts.size());
  const int c = m.vertex(centre, solid);
  const int n = static_cast<int>(pts.size());
  for (const auto& p : pts) m.vertex(p.p, solid);
  for (int i = 0; i < n; ++i) m.tri(c, c + 1 + i, c + 1 + (i + 1) % n);
  for (int i = 0; i < n; ++i) {
    const auto& a = pts[static_cast<std::size_t>(i)];
    const auto& b = pts[static_cast<std::size_t>((i + 1) % n)];
    if (needs_feather(a.p, b.p)) feather(m, a, b, color, 1.0F);
  }
}

/// The band between two paths with equal vertex counts, smoothed on both sides where curved.
/// Where the band is thinner than a pixel it fades instead (so a side without border draws
/// nothing).
void ring_path(MeshBuilder& m, const std::vector<PathPoint>& outer, const std::vector<PathPoint>& inner,
               const Affine& t, Color color) {
  const int n = static_cast<int>(outer.size());
  if (n == 0 || inner.size() != outer.size()) return;
  std::vector<TargetPoint> o;
  std::vector<TargetPoint> in;
  to_target(outer, t, o);
  to_target(inner, t, in);
  std::vector<float> width(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < o.size(); ++i) {
    const float nl2 = o[i].n.x * o[i].n.x + o[i].n.y * o[i].n.y;
    width[i] = nl2 > 0 ? ((o[i].p.x - in[i].p.x) * o[i].n.x + (o[i].p.y - in[i].p.y) * o[i].n.y) / nl2 : 0.0F;
  }
  for (int i = 0; i < n; ++i) {
    const auto a = static_cast<std::size_t>(i);
    const auto b = static_cast<std::size_t>((i + 1) % n);
    const float ka = std::clamp(width[a], 0.0F, 1.0F);
    const float kb = std::clamp(width[b], 0.0F, 1.0F);
    const int v0 = m.vertex(o[a].p, to_sdl(color, ka));
    const int v1 = m.vertex(o[b].p, to_sdl(color, kb));
    const int v2 = m.vertex(in[b].p, to_sdl(color, kb));
    const int v3 = m.vertex(in[a].p, to_sdl(color, ka));
    m.quad(v0, v1, v2, v3);
    if (ka >= 1.0F && kb >= 1.0F) {
      if (needs_feather(o[a].p, o[b].p)) feather(m, o[a], o[b], color, 1.0F);
      if (needs_feather(in[a].p, in[b].p)) feather(m, in[a], in[b], color, -1.0F);
    }
  }
}

/// Draws a texture over `box` turned by the transform (rotations and moves only), through
/// SDL's copy path, which is much faster than textured geometry in the software renderer.
/// With `opaque` (no transparent texel, an opaque colour) a plain copy skips blending, which
/// gives the same pixels in a fraction of the time; a turned or mirrored copy always blends,
/// since the corners around the turned picture are transparent.
void textured_quad(SDL_Renderer* r, SDL_Texture* tex, SDL_FRect box, const Affine& t, SDL_Color color,
                   bool flip, bool opaque = false) {
  SDL_SetTextureColorMod(tex, color.r, color.g, color.b);
  SDL_SetTextureAlphaMod(tex, color.a);
  const SDL_FPoint centre = t.apply(box.x + box.w / 2.0F, box.y + box.h / 2.0F);
  const SDL_FRect dst{snap(centre.x - box.w / 2.0F), snap(centre.y - box.h / 2.0F), box.w, box.h};
  const double degrees = std::atan2(t.b, t.a) * 180.0 / std::numbers::pi;
  if (degrees == 0.0 && !flip) {
    // The plain copy: the software renderer's rotating copy makes a scratch surface every time.
    SDL_SetTextureBlendMode(tex, opaque && color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_RenderCopyF(r, tex, nullptr, &dst);
    return;
  }
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  SDL_RenderCopyExF(r, tex, nullptr, &dst, degrees, nullptr, flip ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
}

/// Whether a box drawn with `t` stays on the pixel grid's axes (no rotation).
bool axis_aligned(const Affine& t) { return t.b == 0.0F && t.c == 0.0F && t.a == 1.0F && t.d == 1.0F; }

/// A plain rectangle through SDL's fill path (fast, crisp), for unrotated boxes without radius.
void fill_rect(SDL_Renderer* r, const Affine& t, SDL_FRect box, Color color) {
  if (box.w <= 0 || box.h <= 0) return;
  const SDL_Color c = to_sdl(color);
  SDL_SetRenderDrawColor(r, c.r, c.g, c.b, c.a);
  // Opaque fills skip blending, which in the software renderer costs several times a plain fill.
  SDL_SetRenderDrawBlendMode(r, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  const SDL_FRect moved{box.x + t.tx, box.y + t.ty, box.w, box.h};
  SDL_RenderFillRectF(r, &moved);
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
}

SDL_FRect inset_rect(SDL_FRect r, const Edges& e) {
  return {r.x + e.left, r.y + e.top, std::max(0.0F, r.w - e.horizontal()), std::max(0.0F, r.h - e.vertical())};
}

/// The smallest float box holding `a` and `b`; an empty box counts as none.
SDL_FRect grown_to(SDL_FRect a, SDL_FRect b) {
  if (b.w <= 0 || b.h <= 0) return a;
  if (a.w <= 0 || a.h <= 0) return b;
  const float x0 = std::min(a.x, b.x);
  const float y0 = std::min(a.y, b.y);
  return {x0, y0, std::max(a.x + a.w, b.x + b.w) - x0, std::max(a.y + a.h, b.y + b.h) - y0};
}

/// Where a text run's texture lands: glyph positions snap to whole target pixels, as text
/// rasterisers do.
SDL_FRect run_box(const SDL_FRect& content, const TextLine& line, const GlyphRun& run, float scale, int tw,
                  int th) {
  const float x = std::round(content.x + (line.x + run.x) * scale);
  const float y = std::round(content.y + (line.y + line.baseline - run.ascent) * scale);
  return {x, y, static_cast<float>(tw), static_cast<float>(th)};
}

/// Calls `fn(texture, box, run)` for each text run of `node` that has a texture, with the box
/// it lands in.
template <typename Fn>
void for_each_text_run(SDL_Renderer* renderer, const DrawNode& node, const SDL_FRect& content, Fn&& fn) {
  if (!node.text || !node.text_textures) return;
  std::size_t index = 0;
  for (const TextLine& line : node.text->lines) {
    for (const GlyphRun& run : line.runs) {
      SDL_Texture* tex = node.text_textures->get(renderer, index++, run);
      if (!tex) continue;
      int tw = 0;
      int th = 0;
      SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
      fn(tex, run_box(content, line, run, node.scale, tw, th), run);
    }
  }
}

bool same_affine(const Affine& a, const Affine& b) {
  return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d && a.tx == b.tx && a.ty == b.ty;
}

bool same_rect(const SDL_FRect& a, const SDL_FRect& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

bool same_clip(const std::optional<SDL_Rect>& a, const std::optional<SDL_Rect>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->x == b->x && a->y == b->y && a->w == b->w && a->h == b->h);
}

}  // namespace

Affine Affine::then_after(const Affine& o) const {
  // (this ∘ o)(p) = this(o(p))
  return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d, b * o.c + d * o.d, a * o.tx + c * o.ty + tx,
          b * o.tx + d * o.ty + ty};
}

Affine Affine::rotation_about(float radians, float cx, float cy) {
  const float cs = std::cos(radians);
  const float sn = std::sin(radians);
  return {cs, sn, -sn, cs, cx - cs * cx + sn * cy, cy - sn * cx - cs * cy};
}

bool same_look(const DrawNode& a, const DrawNode& b) {
  return same_rect(a.rect, b.rect) && a.border == b.border && a.padding == b.padding &&
         a.radius == b.radius && a.background == b.background && a.border_color == b.border_color &&
         a.outline == b.outline && same_affine(a.transform, b.transform) && same_clip(a.clip, b.clip) &&
         a.image == b.image && a.image_tint == b.image_tint && a.image_flip_x == b.image_flip_x &&
         (a.text != nullptr) == (b.text != nullptr) && a.text_version == b.text_version && a.scale == b.scale;
}

std::uint64_t image_stamp(const DrawNode& node) {
  if (!node.image || node.image->state() != AssetState::Ready) return 0;
  return node.image->version() + 1;
}

SDL_Texture* TextTextures::get(SDL_Renderer* renderer, std::size_t index, const GlyphRun& run) {
  if (textures_.size() <= index) textures_.resize(index + 1, nullptr);
  if (textures_[index]) return textures_[index];
  TTF_Font* face = run.font ? run.font->face(run.pixel_size) : nullptr;
  if (!face || run.text.empty()) return nullptr;
  SecretString terminated(run.text.view());
  terminated.push_back('\0');
  SDL_Surface* surface = TTF_RenderUTF8_Blended(face, terminated.data(), SDL_Color{255, 255, 255, 255});
  if (!surface) return nullptr;
  SDL_Texture* tex = SDL_CreateTextureFromSurface(renderer, surface);
  SDL_FreeSurface(surface);
  if (tex) SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  textures_[index] = tex;
  return tex;
}

void TextTextures::clear() {
  for (SDL_Texture* t : textures_)
    if (t) SDL_DestroyTexture(t);
  textures_.clear();
}

UiRenderer::~UiRenderer() { release(); }
UiRenderer::UiRenderer(UiRenderer&& o) noexcept : images_(std::move(o.images_)), renderer_(o.renderer_) {
  o.images_.clear();
}
UiRenderer& UiRenderer::operator=(UiRenderer&& o) noexcept {
  if (this != &o) {
    release();
    images_ = std::move(o.images_);
    renderer_ = o.renderer_;
    o.images_.clear();
  }
  return *this;
}

void UiRenderer::release() {
  for (auto& [key, entry] : images_)
    if (entry.texture) SDL_DestroyTexture(entry.texture);
  images_.clear();
}

void UiRenderer::collect_garbage() {
  for (auto it = images_.begin(); it != images_.end();) {
    if (it->second.asset.expired()) {
      if (it->second.texture) SDL_DestroyTexture(it->second.texture);
      it = images_.erase(it);
    } else {
      ++it;
    }
  }
}

void UiRenderer::adopt(SDL_Renderer* renderer) {
  if (renderer_ == renderer) return;
  release();  // textures belong to the renderer that made them
  renderer_ = renderer;
}

UiRenderer::ImageTexture* UiRenderer::image_entry(SDL_Renderer* renderer, const ImageHandle& image) {
  if (!image || image->state() != AssetState::Ready) return nullptr;
  adopt(renderer);
  auto& entry = images_[image.get()];
  if (current(entry, *image)) return &entry;
  if (entry.texture) SDL_DestroyTexture(entry.texture);
  const auto& px = image->pixels();
  entry.asset = image;
  entry.version = image->version();
  entry.opaque = px.opaque;
  entry.rows_uploaded = 0;
  entry.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                    static_cast<int>(px.width), static_cast<int>(px.height));
  if (!entry.texture) return nullptr;
  SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(entry.texture,
                          image->sampling() == Sampling::Linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  return &entry;
}

bool UiRenderer::upload_rows(ImageTexture& entry, const RgbaPixels& px, const std::function<bool()>& out_of_time) {
  // About a third of a millisecond a band where page faults are slow: a 920 × 720 picture's
  // upload took 9 ms in one piece.
  constexpr std::uint32_t k_band_rows = 32;
  while (entry.rows_uploaded < px.height) {
    const std::uint32_t rows = std::min(k_band_rows, px.height - entry.rows_uploaded);
    const SDL_Rect band{0, static_cast<int>(entry.rows_uploaded), static_cast<int>(px.width), static_cast<int>(rows)};
    SDL_UpdateTexture(entry.texture, &band, px.pixels.data() + std::size_t{entry.rows_uploaded} * px.width * 4,
                      static_cast<int>(px.width * 4));
    entry.rows_uploaded += rows;
    if (entry.rows_uploaded < px.height && out_of_time()) return false;
  }
  return true;
}

bool UiRenderer::current(const ImageTexture& entry, const ImageAsset& image) {
  return entry.texture && entry.version == image.version() && !entry.asset.expired();
}

bool UiRenderer::image_complete(const DrawNode& node) const {
  if (!node.image || node.image->state() != AssetState::Ready) return true;
  const auto it = images_.find(node.image.get());
  return it != images_.end() && current(it->second, *node.image) &&
         it->second.rows_uploaded == node.image->pixels().height;
}

bool UiRenderer::upload_image(SDL_Renderer* renderer, const DrawNode& node, const std::function<bool()>& out_of_time) {
  ImageTexture* entry = image_entry(renderer, node.image);
  return !entry || upload_rows(*entry, node.image->pixels(), out_of_time);
}

SDL_Texture* UiRenderer::image_texture(SDL_Renderer* renderer, const ImageHandle& image) {
  ImageTexture* entry = image_entry(renderer, image);
  if (!entry) return nullptr;
  upload_rows(*entry, image->pixels(), [] { return false; });
  return entry->texture;
}

void UiRenderer::draw_image(SDL_Renderer* renderer, const DrawNode& node, SDL_FRect content) {
  SDL_Texture* tex = image_texture(renderer, node.image);
  if (!tex) return;
  const bool opaque = images_[node.image.get()].opaque;
  textured_quad(renderer, tex, content, node.transform, to_sdl(node.image_tint), node.image_flip_x, opaque);
}

SDL_Rect UiRenderer::bounds(SDL_Renderer* renderer, const DrawNode& node) {
  const SDL_FRect box = node.rect;
  SDL_FRect area{};
  const bool has_border =
      node.border_color.a > 0.0F && (node.border.horizontal() + node.border.vertical()) > 0.0F;
  if (node.background.a > 0.0F || has_border) area = box;
  if (node.outline && node.outline->width > 0.0F && node.outline->color.a > 0.0F) {
    const float grow = node.outline->offset + node.outline->width;
    area = grown_to(area, {box.x - grow, box.y - grow, box.w + 2 * grow, box.h + 2 * grow});
  }
  const SDL_FRect content = inset_rect(inset_rect(box, node.border), node.padding);
  if (node.image) area = grown_to(area, content);
  for_each_text_run(renderer, node, content, [&](SDL_Texture*, const SDL_FRect& run_area, const GlyphRun&) {
    area = grown_to(area, run_area);
  });
  if (area.w <= 0 || area.h <= 0) return {0, 0, 0, 0};
  // Turned boxes cover the bounding box of their corners; every shape may fade out over one
  // more pixel, and positions are truncated by the rasteriser: a margin of two pixels holds both.
  float x0 = area.x;
  float y0 = area.y;
  float x1 = area.x + area.w;
  float y1 = area.y + area.h;
  if (!node.transform.is_identity()) {
    const SDL_FPoint corners[4] = {node.transform.apply(x0, y0), node.transform.apply(x1, y0),
                                   node.transform.apply(x1, y1), node.transform.apply(x0, y1)};
    x0 = x1 = corners[0].x;
    y0 = y1 = corners[0].y;
    for (const SDL_FPoint& c : corners) {
      x0 = std::min(x0, c.x);
      x1 = std::max(x1, c.x);
      y0 = std::min(y0, c.y);
      y1 = std::max(y1, c.y);
    }
  }
  constexpr float k_margin = 2.0F;
  int ix0 = static_cast<int>(std::floor(x0 - k_margin));
  int iy0 = static_cast<int>(std::floor(y0 - k_margin));
  int ix1 = static_cast<int>(std::ceil(x1 + k_margin));
  int iy1 = static_cast<int>(std::ceil(y1 + k_margin));
  if (node.clip) {
    ix0 = std::max(ix0, node.clip->x);
    iy0 = std::max(iy0, node.clip->y);
    ix1 = std::min(ix1, node.clip->x + node.clip->w);
    iy1 = std::min(iy1, node.clip->y + node.clip->h);
  }
  if (ix1 <= ix0 || iy1 <= iy0) return {0, 0, 0, 0};
  return {ix0, iy0, ix1 - ix0, iy1 - iy0};
}

bool UiRenderer::clips_exactly(const DrawNode& node) {
  if (!node.image || node.image->state() != AssetState::Ready) return true;
  const SDL_FRect content = inset_rect(inset_rect(node.rect, node.border), node.padding);
  const auto& px = node.image->pixels();
  return axis_aligned(node.transform) && !node.image_flip_x && content.w == static_cast<float>(px.width) &&
         content.h == static_cast<float>(px.height);
}

void UiRenderer::draw(SDL_Renderer* renderer, std::span<const DrawNode> nodes, const SDL_Rect* only,
                      std::span<const SDL_Rect> bounds) {
  adopt(renderer);
  collect_garbage();
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
  MeshBuilder mesh;
  std::vector<PathPoint> outer;
  std::vector<PathPoint> inner;
  for (std::size_t n = 0; n < nodes.size(); ++n) {
    const DrawNode& node = nodes[n];
    SDL_Rect clip_rect{};
    if (only) {
      if (n < bounds.size() && !SDL_HasIntersection(&bounds[n], only)) continue;
      // Within a part of the window, a node's own clip is cut down to that part.
      if (!node.clip) {
        clip_rect = *only;
      } else if (!SDL_IntersectRect(&*node.clip, only, &clip_rect)) {
        continue;
      }
      SDL_RenderSetClipRect(renderer, &clip_rect);
    } else if (node.clip) {
      if (node.clip->w <= 0 || node.clip->h <= 0) continue;
      SDL_RenderSetClipRect(renderer, &*node.clip);
    } else {
      SDL_RenderSetClipRect(renderer, nullptr);
    }
    const SDL_FRect box = node.rect;
    const Radii r = fit_radii(node.radius, box.w, box.h);
    int segs[4];
    for (int k = 0; k < 4; ++k) segs[k] = segments_for(std::max(r.rx[k], r.ry[k]));
    const bool has_border = node.border_color.a > 0.0F && (node.border.horizontal() + node.border.vertical()) > 0.0F;
    const bool square = r.rx[0] + r.rx[1] + r.rx[2] + r.rx[3] == 0.0F && axis_aligned(node.transform);
    if (square && node.background.a > 0.0F) {
      fill_rect(renderer, node.transform, box, node.background);
    } else if (node.background.a > 0.0F && box.w > 0 && box.h > 0) {
      mesh.clear();
      rounded_path(outer, box, r, segs);
      fill_path(mesh, outer, node.transform, node.background);
      mesh.draw(renderer);
    }
    if (square && has_border) {
      const Edges& b = node.border;
      fill_rect(renderer, node.transform, {box.x, box.y, box.w, b.top}, node.border_color);
      fill_rect(renderer, node.transform, {box.x, box.y + box.h - b.bottom, box.w, b.bottom}, node.border_color);
      const float mid = box.h - b.top - b.bottom;
      fill_rect(renderer, node.transform, {box.x, box.y + b.top, b.left, mid}, node.border_color);
      fill_rect(renderer, node.transform, {box.x + box.w - b.right, box.y + b.top, b.right, mid}, node.border_color);
    } else if (has_border && box.w > 0 && box.h > 0) {
      const SDL_FRect pad = inset_rect(box, node.border);
      Radii ir;
      const float bl[4] = {node.border.left, node.border.right, node.border.right, node.border.left};
      const float bt[4] = {node.border.top, node.border.top, node.border.bottom, node.border.bottom};
      for (int k = 0; k < 4; ++k) {
        ir.rx[k] = std::max(0.0F, r.rx[k] - bl[k]);
        ir.ry[k] = std::max(0.0F, r.ry[k] - bt[k]);
      }
      mesh.clear();
      rounded_path(outer, box, r, segs);
      rounded_path(inner, pad, ir, segs);
      ring_path(mesh, outer, inner, node.transform, node.border_color);
      mesh.draw(renderer);
    }
    const SDL_FRect content = inset_rect(inset_rect(box, node.border), node.padding);
    if (node.image) draw_image(renderer, node, content);
    for_each_text_run(renderer, node, content,
                      [&](SDL_Texture* tex, const SDL_FRect& run_area, const GlyphRun& run) {
                        textured_quad(renderer, tex, run_area, node.transform, to_sdl(run.color), false);
                      });
    if (node.outline && node.outline->width > 0.0F && node.outline->color.a > 0.0F) {
      const Outline& o = *node.outline;
      const SDL_FRect in_box{box.x - o.offset, box.y - o.offset, box.w + 2 * o.offset, box.h + 2 * o.offset};
      const float grow = o.offset + o.width;
      const SDL_FRect out_box{box.x - grow, box.y - grow, box.w + 2 * grow, box.h + 2 * grow};
      Radii orr;
      Radii irr;
      for (int k = 0; k < 4; ++k) {
        irr.rx[k] = irr.ry[k] = r.rx[k] > 0 ? std::max(0.0F, r.rx[k] + o.offset) : 0.0F;
        orr.rx[k] = orr.ry[k] = r.rx[k] > 0 ? std::max(0.0F, r.rx[k] + grow) : 0.0F;
      }
      int osegs[4];
      for (int k = 0; k < 4; ++k) osegs[k] = segments_for(orr.rx[k]);
      mesh.clear();
      rounded_path(outer, out_box, orr, osegs);
      rounded_path(inner, in_box, irr, osegs);
      ring_path(mesh, outer, inner, node.transform, o.color);
      mesh.draw(renderer);
    }
  }
  SDL_RenderSetClipRect(renderer, nullptr);
}

}  // namespace orvix::engine::ui
