// The UI plugin's systems: input, pointer interaction, the layout pass and drawing.
#include "orvix/engine/ui/plugin.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "orvix/engine/ecs/context.hpp"
#include "orvix/engine/ecs/hierarchy.hpp"
#include "orvix/engine/platform/platform_plugin.hpp"
#include "orvix/engine/ui/shown_layout.hpp"
#include "ui_state.hpp"

namespace orvix::engine::ui {
namespace {

constexpr float k_huge = 1.0e9F;

/// Work in a frame past which the UI leaves what remains of its own (shaping new texts,
/// rasterising new runs, drawing) to the next frame: half a frame's budget.
constexpr Nanos k_half_frame = platform::FrameStatistics::k_frame_budget / 2;

/// Frames in a row that may leave a change's shaping and drawing, together, to the next; the one
/// after does all that is left. A new screen's texts take one to two frames' budgets on a slow
/// machine to shape, and about one to rasterise; a large picture's upload about one more.
constexpr int k_max_deferrals = 3;

/// Work in a frame past which a whole drawing of the window waits for the next frame: in
/// software a whole drawing takes about a third of a frame, and begun later it would run past it.
constexpr Nanos k_whole_drawing_start = platform::FrameStatistics::k_frame_budget / 3;

/// Whether the frame has spent more than `spent` so far, on the app's clock.
bool past(const SystemContext& ctx, Nanos spent) {
  const auto* source = ctx.resource<ClockSource>();
  const auto* time = ctx.resource<Time>();
  return source && time && source->clock->now() - time->frame_start > spent;
}

// --- Input stage -------------------------------------------------------------------------------

std::optional<MouseButton> button_of(std::uint8_t sdl_button) {
  switch (sdl_button) {
    case SDL_BUTTON_LEFT: return MouseButton::Left;
    case SDL_BUTTON_MIDDLE: return MouseButton::Middle;
    case SDL_BUTTON_RIGHT: return MouseButton::Right;
    case SDL_BUTTON_X1: return MouseButton::Back;
    case SDL_BUTTON_X2: return MouseButton::Forward;
    default: return std::nullopt;
  }
}

/// Turns this frame's raw events into mouse, wheel, cursor and keyboard input.
void read_ui_input(SystemContext& ctx) {
  auto& st = ctx.world.resource_ref<UiState>();
  const auto* raw = ctx.resource<platform::RawInput>();
  const std::span<const SDL_Event> events = raw ? std::span<const SDL_Event>(raw->events) : std::span<const SDL_Event>();

  MouseButtons buttons = *ctx.resource<MouseButtons>();
  for (std::size_t i = 0; i < buttons.buttons.size(); ++i) {
    auto& b = buttons.buttons[i];
    b.just_pressed = false;
    b.just_released = false;
    if (st.deferred_release[i]) {
      // A press and release within one frame: the press was reported last frame, the release now.
      b.pressed = false;
      b.just_released = true;
      st.deferred_release[i] = false;
    }
  }
  KeysHeld held = *ctx.resource<KeysHeld>();
  for (const SDL_Event& e : events) {
    if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) {
      auto which = button_of(e.button.button);
      if (!which) continue;
      const auto i = static_cast<std::size_t>(*which);
      auto& b = buttons.buttons[i];
      if (e.type == SDL_MOUSEBUTTONDOWN) {
        b.just_pressed = !b.pressed || b.just_released;
        b.pressed = true;
        st.deferred_release[i] = false;
      } else if (b.just_pressed) {
        st.deferred_release[i] = true;
      } else if (b.pressed) {
        b.pressed = false;
        b.just_released = true;
      }
    } else if (e.type == SDL_MOUSEWHEEL) {
      MouseWheel w;
      const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0F : 1.0F;
      w.x = e.wheel.preciseX * flip;
      w.y = e.wheel.preciseY * flip;
      ctx.send(w);
    } else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
      held = KeysHeld{};  // releases outside the window never reach us
    }
  }
  for (auto& k : keyboard_events(events, held)) ctx.send(std::move(k));
  ctx.resource_mut<KeysHeld>().set_if_changed(held);
  ctx.resource_mut<MouseButtons>().set_if_changed(buttons);

  CursorPosition cursor;
  if (const auto* info = ctx.resource<platform::WindowInfo>(); info && info->cursor) {
    const float s = info->effective_scale();
    cursor.logical = info->cursor;
    cursor.physical = std::pair{info->cursor->first * s, info->cursor->second * s};
  }
  ctx.resource_mut<CursorPosition>().set_if_changed(cursor);
}

// --- Interaction stage ---------------------------------------------------------------------------

bool inside(const SDL_FRect& r, float x, float y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

/// Interaction states from this frame's input against the layout last drawn, walking the
/// stacking order from the top.
void update_interaction(SystemContext& ctx) {
  const auto& st = ctx.world.resource_ref<UiState>();
  const auto& cursor = *ctx.resource<CursorPosition>();
  const auto& buttons = *ctx.resource<MouseButtons>();
  // Kept between runs: the few clickable nodes under the pointer, without an allocation a frame.
  auto& under = ctx.local<std::vector<Entity>>();
  under.clear();
  if (cursor.physical) {
    const auto [px, py] = *cursor.physical;
    for (const auto& hit : st.hits) {
      if (!inside(hit.clip, px, py)) continue;
      const SDL_FPoint local = hit.inverse.apply(px, py);
      if (!inside(hit.rect, local.x, local.y)) continue;
      if (hit.clickable) under.push_back(hit.entity);
      if (hit.blocks) break;
    }
  }
  const bool press = buttons.just_pressed(MouseButton::Left);
  const bool release = buttons.just_released(MouseButton::Left);
  for (auto [e, state] : ctx.query<Interaction>()) {
    const bool hit = std::find(under.begin(), under.end(), e) != under.end();
    const Interaction current = state.get();
    Interaction next{hit ? Interaction::Hovered : Interaction::None};
    if (press && hit) {
      next.state = Interaction::Pressed;
    } else if (current == Interaction::Pressed && !release) {
      next.state = Interaction::Pressed;  // held (or set by a system) until the next release edge
    }
    state.set_if_changed(next);
  }
}

// --- UiPass stage ---------------------------------------------------------------------------------

template <class C>
bool any_changed(SystemContext& ctx) {
  const auto* s = ctx.world.find_storage<C>();
  return s && s->changed_since(ctx.last_run());
}

SDL_FRect intersect(const SDL_FRect& a, const SDL_FRect& b) {
  const float x0 = std::max(a.x, b.x);
  const float y0 = std::max(a.y, b.y);
  const float x1 = std::min(a.x + a.w, b.x + b.w);
  const float y1 = std::min(a.y + a.h, b.y + b.h);
  return {x0, y0, std::max(0.0F, x1 - x0), std::max(0.0F, y1 - y0)};
}

Affine invert(const Affine& m) {
  const float det = m.a * m.d - m.b * m.c;
  if (det == 0.0F) return {};
  const float ia = m.d / det;
  const float ib = -m.b / det;
  const float ic = -m.c / det;
  const float id = m.a / det;
  return {ia, ib, ic, id, -(ia * m.tx + ic * m.ty), -(ib * m.tx + id * m.ty)};
}

struct PassNode {
  Entity entity;
  std::vector<std::uint32_t> children;
  Affine transform;
  /// Clip applying to this node (from its ancestors), physical pixels.
  SDL_FRect clip{-k_huge, -k_huge, 2 * k_huge, 2 * k_huge};
};

/// Lays out the tree, writes computed values and scroll positions back, lays out texts and
/// builds the draw list and hit targets. Skipped when nothing the UI depends on changed.
void run_ui_pass(SystemContext& ctx) {
  World& world = ctx.world;
  auto& st = world.resource_ref<UiState>();
  auto& assets = world.resource_ref<UiAssets>();
  bool dirty = st.force;
  if (assets.poll() > 0) {
    ++st.font_epoch;  // a font may have arrived: texts measure differently
    dirty = true;
  }
  const auto* info = ctx.resource<platform::WindowInfo>();
  const float scale = info ? info->effective_scale() : 1.0F;
  LayoutSize window{info ? info->logical_width : 0.0F, info ? info->logical_height : 0.0F};
  if (window.width <= 0.0F || window.height <= 0.0F) {
    if (const auto* canvas = ctx.resource<platform::Canvas>(); canvas && canvas->renderer) {
      int w = 0;
      int h = 0;
      SDL_GetRendererOutputSize(canvas->renderer, &w, &h);
      window = {static_cast<float>(w) / scale, static_cast<float>(h) / scale};
    }
  }
  if (window != st.last_window || scale != st.last_scale) dirty = true;
  if (world.structure_version() != st.last_structure) dirty = true;
  if (ctx.resource_changed<FontFallbacks>()) {
    ++st.font_epoch;
    dirty = true;
  }
  const bool texts_changed = any_changed<Text>(ctx);
  dirty = dirty || texts_changed || any_changed<Node>(ctx) || any_changed<BackgroundColor>(ctx) ||
          any_changed<BorderColor>(ctx) || any_changed<BorderRadius>(ctx) || any_changed<Outline>(ctx) ||
          any_changed<Rotation>(ctx) || any_changed<ZIndex>(ctx) || any_changed<GlobalZIndex>(ctx) ||
          any_changed<ImageNode>(ctx) || any_changed<ScrollPosition>(ctx) || any_changed<FocusPolicy>(ctx);
  if (const auto* canvas = ctx.resource<platform::Canvas>(); canvas && canvas->redraw_requested) {
    st.draw_pending = true;
  }
  if (!dirty) return;
  st.force = false;

  // The forest of nodes, in a stable order.
  LayoutTree tree;
  std::vector<PassNode> pass;
  std::unordered_map<Entity, std::uint32_t> index;
  for (auto [e, node] : ctx.query<const Node>()) {
    index.emplace(e, static_cast<std::uint32_t>(tree.nodes.size()));
    LayoutNode ln;
    ln.style = node;
    tree.nodes.push_back(std::move(ln));
    PassNode pn;
    pn.entity = e;
    pass.push_back(std::move(pn));
  }
  std::vector<std::pair<std::uint64_t, std::uint32_t>> roots;
  for (std::uint32_t i = 0; i < pass.size(); ++i) {
    const Entity e = pass[i].entity;
    for (Entity child : world.children(e)) {
      if (auto it = index.find(child); it != index.end()) tree.nodes[i].children.push_back(it->second);
    }
    pass[i].children = tree.nodes[i].children;
    auto parent = world.parent(e);
    if (!parent || !index.contains(*parent)) {
      auto [it, fresh] = st.root_seq.try_emplace(e, st.next_seq);
      if (fresh) ++st.next_seq;
      roots.emplace_back(it->second, i);
    }
    if (const auto* sp = world.get<ScrollPosition>(e)) tree.nodes[i].scroll_y = sp->y;
  }
  std::erase_if(st.root_seq, [&](const auto& kv) { return !index.contains(kv.first); });
  std::sort(roots.begin(), roots.end());
  for (const auto& r : roots) tree.roots.push_back(r.second);

  // Texts: shaped again only when changed, at a new scale, or when fonts changed. Texts shaped
  // by a pass that ran out of time wait in `shaped_ahead`, since the draw list still points into
  // `texts`; they join it when a pass completes.
  auto gone = [&](const auto& kv) { return !world.has<Text>(kv.first) || !index.contains(kv.first); };
  std::erase_if(st.shaped_ahead, gone);
  std::unordered_set<Entity> fresh_changes;
  if (texts_changed) {
    for (auto [e, t] : ctx.query<const Text>().changed<Text>()) fresh_changes.insert(e);
  }
  std::unordered_set<Entity> changed_texts = std::exchange(st.unshaped_changes, {});
  changed_texts.insert(fresh_changes.begin(), fresh_changes.end());
  const auto* fallbacks = ctx.resource<FontFallbacks>();
  const std::span<const FontHandle> fb =
      fallbacks ? std::span<const FontHandle>(fallbacks->fonts) : std::span<const FontHandle>();
  // A window never drawn, or that has lost its pixels, has no last frame to show meanwhile.
  const auto* canvas = ctx.resource<platform::Canvas>();
  const bool may_defer = st.pass_deferrals < k_max_deferrals && !(canvas && canvas->redraw_requested);
  bool out_of_time = false;
  std::size_t shaped = 0;
  for (const PassNode& pn : pass) {
    const Entity e = pn.entity;
    const Text* text = world.get<Text>(e);
    if (!text) continue;
    auto current = [&](const UiState::TextEntry& t) {
      return t.scale == scale && t.font_epoch == st.font_epoch;
    };
    const auto it = st.texts.find(e);
    const bool settled = it != st.texts.end() && !changed_texts.contains(e) && current(it->second);
    if (auto ahead = st.shaped_ahead.find(e); ahead != st.shaped_ahead.end()) {
      if (!settled && !fresh_changes.contains(e) && current(ahead->second)) continue;
      st.shaped_ahead.erase(ahead);  // outdated: a secret's old runs are wiped now
    }
    if (settled) continue;
    if (may_defer && !out_of_time) out_of_time = past(ctx, k_half_frame);
    if (out_of_time) continue;
    UiState::TextEntry entry;
    entry.prepared = std::make_unique<PreparedText>(*text, fb, scale);
    entry.scale = scale;
    entry.font_epoch = st.font_epoch;
    entry.version = st.next_text_version++;
    st.shaped_ahead.emplace(e, std::move(entry));
    ++shaped;
  }
  if (auto stats = ctx.resource_mut<UiStats>(); stats && shaped > 0)
    stats.bypass_change_detection().texts_shaped += shaped;
  if (out_of_time) {
    // A new screen's texts, shaped for the first time, can take more than a frame: the rest are
    // shaped in the next frames, the last of which lays the screen out whatever the time. The
    // window keeps showing the last frame meanwhile.
    st.unshaped_changes = std::move(changed_texts);
    ++st.pass_deferrals;
    st.force = true;
    return;
  }
  // The frames the shaping waited count against the drawing's wait: the change shows at most
  // three frames late in all.
  st.draw_deferrals = std::max(st.draw_deferrals, st.pass_deferrals);
  st.pass_deferrals = 0;
  std::erase_if(st.texts, gone);
  for (auto& [e, entry] : st.shaped_ahead) {
    st.texts.erase(e);  // drop first: a secret's old runs are wiped now
    st.texts.emplace(e, std::move(entry));
  }
  st.shaped_ahead.clear();
  for (std::uint32_t i = 0; i < pass.size(); ++i) {
    const auto it = st.texts.find(pass[i].entity);
    if (it == st.texts.end()) continue;
    const PreparedText* prepared = it->second.prepared.get();
    tree.nodes[i].measure = [prepared](std::optional<float> w, AvailableSpace a) {
      return prepared->measure(w, a);
    };
  }

  const std::vector<LayoutBox> boxes = compute_layout(tree, window);

  // Computed values and clamped scroll positions go back to the entities.
  std::vector<Entity> missing_computed;
  st.laid_nodes.clear();
  for (std::uint32_t i = 0; i < pass.size(); ++i) {
    const Entity e = pass[i].entity;
    const LayoutBox& b = boxes[i];
    ComputedNode cn;
    cn.width = b.width * scale;
    cn.height = b.height * scale;
    cn.centre_x = (b.x + b.width / 2.0F) * scale;
    cn.centre_y = (b.y + b.height / 2.0F) * scale;
    cn.inverse_scale_factor = 1.0F / scale;
    cn.content_height = b.content_height * scale;
    cn.visible = b.visible && b.displayed;
    st.laid_nodes.emplace(e, cn);
    if (auto m = world.get_mut<ComputedNode>(e)) {
      m.set_if_changed(cn);
    } else {
      missing_computed.push_back(e);
      world.insert(e, cn);
    }
    if (tree.nodes[i].style.overflow.y == OverflowAxis::Scroll) {
      if (auto sp = world.get_mut<ScrollPosition>(e)) sp.set_if_changed(ScrollPosition{b.scroll_y});
    }
    if (auto it = st.texts.find(e); it != st.texts.end()) {
      const Node& s = tree.nodes[i].style;
      const float content_w = std::max(0.0F, b.width - s.padding.horizontal() - s.border.horizontal());
      // Unchanged texts at an unchanged width keep their lines and rasterised runs.
      if (!it->second.laid_width || *it->second.laid_width != content_w) {
        it->second.layout = it->second.prepared->layout(content_w);
        it->second.textures.clear();
        it->second.laid_width = content_w;
        it->second.version = st.next_text_version++;
      }
    }
  }

  // Transforms and clips, parents before children.
  std::vector<std::uint32_t> stack(tree.roots.rbegin(), tree.roots.rend());
  while (!stack.empty()) {
    const std::uint32_t i = stack.back();
    stack.pop_back();
    const LayoutBox& b = boxes[i];
    const Node& s = tree.nodes[i].style;
    PassNode& pn = pass[i];
    if (const auto* rot = world.get<Rotation>(pn.entity); rot && rot->radians != 0.0F) {
      const float cx = (b.x + b.width / 2.0F) * scale;
      const float cy = (b.y + b.height / 2.0F) * scale;
      pn.transform = pn.transform.then_after(Affine::rotation_about(rot->radians, cx, cy));
    }
    SDL_FRect child_clip = pn.clip;
    if (s.overflow.x != OverflowAxis::Visible || s.overflow.y != OverflowAxis::Visible) {
      const SDL_FRect pad{(b.x + s.border.left) * scale, (b.y + s.border.top) * scale,
                          (b.width - s.border.horizontal()) * scale, (b.height - s.border.vertical()) * scale};
      SDL_FRect limit{-k_huge, -k_huge, 2 * k_huge, 2 * k_huge};
      if (s.overflow.x != OverflowAxis::Visible) {
        limit.x = pad.x;
        limit.w = pad.w;
      }
      if (s.overflow.y != OverflowAxis::Visible) {
        limit.y = pad.y;
        limit.h = pad.h;
      }
      child_clip = intersect(child_clip, limit);
    }
    for (auto it = pn.children.rbegin(); it != pn.children.rend(); ++it) {
      pass[*it].transform = pn.transform;
      pass[*it].clip = child_clip;
      stack.push_back(*it);
    }
  }

  // Stacking order: siblings by local z-index (stable), children above parents; subtrees with a
  // global z-index drawn apart, by value, negative ones below the tree and the others above it.
  auto local_z = [&](std::uint32_t i) {
    const auto* z = world.get<ZIndex>(pass[i].entity);
    return z ? z->value : 0;
  };
  struct Context {
    int key;
    std::size_t seq;
    std::vector<std::uint32_t> order;
  };
  std::vector<Context> contexts;
  std::vector<std::uint32_t> pending_globals;
  auto emit = [&](auto&& self, std::uint32_t i, std::vector<std::uint32_t>& out) -> void {
    if (!boxes[i].displayed) return;
    out.push_back(i);
    std::vector<std::uint32_t> kids = pass[i].children;
    std::stable_sort(kids.begin(), kids.end(), [&](auto a, auto b) { return local_z(a) < local_z(b); });
    for (auto k : kids) {
      if (world.has<GlobalZIndex>(pass[k].entity)) {
        pending_globals.push_back(k);
      } else {
        self(self, k, out);
      }
    }
  };
  {
    std::vector<std::uint32_t> sorted_roots = tree.roots;
    std::stable_sort(sorted_roots.begin(), sorted_roots.end(), [&](auto a, auto b) { return local_z(a) < local_z(b); });
    Context main{0, 0, {}};
    for (auto r : sorted_roots) {
      if (world.has<GlobalZIndex>(pass[r].entity)) {
        pending_globals.push_back(r);
      } else {
        emit(emit, r, main.order);
      }
    }
    contexts.push_back(std::move(main));
    while (!pending_globals.empty()) {
      const auto g = pending_globals.front();
      pending_globals.erase(pending_globals.begin());
      Context c{world.get<GlobalZIndex>(pass[g].entity)->value, contexts.size(), {}};
      emit(emit, g, c.order);
      contexts.push_back(std::move(c));
    }
    std::stable_sort(contexts.begin(), contexts.end(), [](const Context& a, const Context& b) {
      return a.key != b.key ? a.key < b.key : a.seq < b.seq;
    });
  }

  st.draw_list.clear();
  st.laid_hits.clear();
  for (const Context& c : contexts) {
    for (std::uint32_t i : c.order) {
      const LayoutBox& b = boxes[i];
      if (!b.visible) continue;
      const Entity e = pass[i].entity;
      const Node& s = tree.nodes[i].style;
      const auto scaled = [&](const Edges& v) {
        return Edges{v.left * scale, v.right * scale, v.top * scale, v.bottom * scale};
      };
      DrawNode dn;
      dn.entity = e;
      dn.rect = SDL_FRect{b.x * scale, b.y * scale, b.width * scale, b.height * scale};
      dn.border = scaled(s.border);
      dn.padding = scaled(s.padding);
      dn.transform = pass[i].transform;
      dn.scale = scale;
      const SDL_FRect& clip = pass[i].clip;
      if (clip.x > -k_huge / 2 || clip.y > -k_huge / 2 || clip.w < k_huge || clip.h < k_huge) {
        const int x0 = static_cast<int>(std::lround(std::max(clip.x, -1.0e6F)));
        const int y0 = static_cast<int>(std::lround(std::max(clip.y, -1.0e6F)));
        const int x1 = static_cast<int>(std::lround(std::min(clip.x + clip.w, 1.0e6F)));
        const int y1 = static_cast<int>(std::lround(std::min(clip.y + clip.h, 1.0e6F)));
        dn.clip = SDL_Rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
      }
      bool draws = false;
      if (const auto* bg = world.get<BackgroundColor>(e); bg && bg->color.a > 0.0F) {
        dn.background = bg->color;
        draws = true;
      }
      if (const auto* bc = world.get<BorderColor>(e); bc && bc->color.a > 0.0F) {
        dn.border_color = bc->color;
        draws = true;
      }
      if (const auto* r = world.get<BorderRadius>(e)) {
        dn.radius = BorderRadius{r->top_left * scale, r->top_right * scale, r->bottom_right * scale,
                                 r->bottom_left * scale};
      }
      if (const auto* o = world.get<Outline>(e); o && o->width > 0.0F) {
        dn.outline = Outline{o->width * scale, o->offset * scale, o->color};
        draws = true;
      }
      if (const auto* img = world.get<ImageNode>(e); img && img->image) {
        dn.image = img->image;
        dn.image_tint = img->tint;
        dn.image_flip_x = img->flip_x;
        draws = true;
      }
      if (auto it = st.texts.find(e); it != st.texts.end() && !it->second.layout.lines.empty()) {
        dn.text = &it->second.layout;
        dn.text_textures = &it->second.textures;
        dn.text_version = it->second.version;
        draws = true;
      }
      if (draws) st.draw_list.push_back(std::move(dn));

      const bool clickable = world.has<Interaction>(e);
      const auto* policy = world.get<FocusPolicy>(e);
      if (clickable || policy) {
        UiState::Hit hit;
        hit.entity = e;
        hit.rect = SDL_FRect{b.x * scale, b.y * scale, b.width * scale, b.height * scale};
        hit.inverse = invert(pass[i].transform);
        hit.clip = clip;
        hit.clickable = clickable;
        hit.blocks = policy ? policy->kind == FocusPolicy::Block : clickable;
        st.laid_hits.push_back(hit);
      }
    }
  }
  std::reverse(st.laid_hits.begin(), st.laid_hits.end());
  st.laid_hits_pending = true;
  st.last_window = window;
  st.last_scale = scale;
  (void)missing_computed;
  st.last_structure = world.structure_version();
  st.draw_pending = true;
  if (auto stats = ctx.resource_mut<UiStats>()) ++stats.bypass_change_detection().layouts;
}

// --- Render stage ---------------------------------------------------------------------------------

/// Redrawing part of the window pays while the part is small; past this share of the window a
/// whole redraw is as cheap.
constexpr double k_partial_share = 0.4;

/// What differs between the last drawn frame and the next one.
struct Damage {
  enum class Kind { Nothing, Part, Whole };
  Kind kind = Kind::Whole;
  /// The pixels that can differ, for `Part`.
  SDL_Rect part{};
};

/// The part of the window that differs between the last drawn frame and the next one. Nodes
/// are matched by entity: while the nodes both lists hold keep their order, a pixel that no
/// changed, added or removed node touches shows the same nodes in the same order, so the union
/// of what those touch before and after is all that can differ. The whole window when shared
/// nodes are in another order or most of the window changed; nothing when no node that changed,
/// appeared or went touches the window.
Damage changed_area(const UiState::Drawn& last, const std::vector<DrawNode>& nodes,
                    const UiState::Drawn& next, int width, int height) {
  if (width <= 0 || height <= 0) return {};
  SDL_Rect area{0, 0, 0, 0};
  auto add = [&](const SDL_Rect& r) {
    if (r.w <= 0 || r.h <= 0) return;
    if (area.w <= 0) {
      area = r;
    } else {
      SDL_UnionRect(&area, &r, &area);
    }
  };
  std::unordered_map<Entity, std::size_t> before;
  before.reserve(last.nodes.size());
  for (std::size_t j = 0; j < last.nodes.size(); ++j) {
    if (!before.emplace(last.nodes[j].entity, j).second) return {};  // not one node per entity
  }
  std::vector<bool> still_drawn(last.nodes.size(), false);
  std::optional<std::size_t> previous;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const auto it = before.find(nodes[i].entity);
    if (it == before.end()) {
      add(next.bounds[i]);
      continue;
    }
    const std::size_t j = it->second;
    if (previous && j <= *previous) return {};  // restacked, or drawn twice
    previous = j;
    still_drawn[j] = true;
    if (same_look(last.nodes[j], nodes[i]) && last.image_stamps[j] == next.image_stamps[i]) continue;
    add(last.bounds[j]);
    add(next.bounds[i]);
  }
  for (std::size_t j = 0; j < last.nodes.size(); ++j) {
    if (!still_drawn[j]) add(last.bounds[j]);
  }
  const SDL_Rect window{0, 0, width, height};
  SDL_Rect cut{};
  if (area.w <= 0 || !SDL_IntersectRect(&area, &window, &cut)) return {Damage::Kind::Nothing};
  const double share = static_cast<double>(cut.w) * cut.h / (static_cast<double>(width) * height);
  if (share > k_partial_share) return {};
  return {Damage::Kind::Part, cut};
}

/// The layout just drawn is what the window shows from now on: the pointer meets its nodes, and
/// `ShownLayout` holds them (written only when a node is placed otherwise, so that a pass that
/// moved nothing wakes no system).
void show_laid_out(SystemContext& ctx, UiState& st) {
  if (!st.laid_hits_pending) return;
  std::swap(st.hits, st.laid_hits);
  st.laid_hits.clear();
  st.laid_hits_pending = false;
  if (auto shown = ctx.resource_mut<ShownLayout>(); shown && shown.get().nodes != st.laid_nodes)
    std::swap(shown.write().nodes, st.laid_nodes);
  st.laid_nodes.clear();
}

/// Draws the tree when the last pass changed it or the window asked for a redraw.
void draw_ui(SystemContext& ctx) {
  auto& st = ctx.world.resource_ref<UiState>();
  auto canvas_mut = ctx.resource_mut<platform::Canvas>();
  if (!canvas_mut) return show_laid_out(ctx, st);
  auto& canvas = canvas_mut.bypass_change_detection();
  if (!st.backend) {
    if (const auto* w = ctx.resource<platform::PrimaryWindow>()) st.backend = w->backend;
  }
  if (auto request = ctx.resource_mut<CursorIconRequest>()) {
    auto& r = request.bypass_change_detection();
    if (auto* backend = platform::primary_window(ctx.world);
        backend && (!st.cursor_applied_once || r.icon != st.applied_cursor)) {
      backend->set_cursor(r.icon);
      st.applied_cursor = r.icon;
      st.cursor_applied_once = true;
    }
    r.icon = platform::CursorIcon::Arrow;
  }
  if (!canvas.renderer) return show_laid_out(ctx, st);
  if (!(st.draw_pending || canvas.redraw_requested)) return;
  // A frame that has spent half its time before drawing (a new screen laid out, its texts shaped
  // or rasterised, a large picture uploaded) leaves the drawing, and the runs and rows it has
  // not reached, to the next frame, up to three in a row with the frames that left the shaping of
  // the same change; a drawing of the whole window waits once the frame has spent a third. The
  // window shows the last frame meanwhile. Pixels the window has lost are drawn at once.
  const bool may_defer = !canvas.redraw_requested && st.draw_deferrals < k_max_deferrals;
  const auto out_of_time = [&] { return may_defer && past(ctx, k_half_frame); };
  const auto defer = [&] {
    ++st.draw_deferrals;
    if (auto stats = ctx.resource_mut<UiStats>()) ++stats.bypass_change_detection().deferred_draws;
  };
  if (out_of_time()) return defer();
  SDL_Renderer* renderer = canvas.renderer;
  int width = 0;
  int height = 0;
  SDL_GetRendererOutputSize(renderer, &width, &height);
  UiState::Drawn next;
  next.bounds.reserve(st.draw_list.size());
  next.image_stamps.reserve(st.draw_list.size());
  for (const DrawNode& node : st.draw_list) {
    const bool uploading = !st.renderer.image_complete(node);
    if (!st.renderer.upload_image(renderer, node, out_of_time)) return defer();
    const std::size_t reached = node.text_textures ? node.text_textures->reached() : 0;
    next.bounds.push_back(st.renderer.bounds(renderer, node));  // rasterises the node's new runs
    next.image_stamps.push_back(image_stamp(node));
    const bool rasterised = node.text_textures && node.text_textures->reached() > reached;
    if ((uploading || rasterised) && out_of_time()) return defer();
  }
  // Where the output keeps its pixels, a frame is drawn in part straight into it; elsewhere
  // into a kept target, which then goes to the output in one copy.
  const bool output_kept = st.backend && st.backend->keeps_output();
  FrameTarget& frame = st.frame;
  OutputFrame& output = st.output;
  // Unless the window asked for a redraw (shown, exposed, resized, the target lost), it shows the
  // last frame drawn into this output.
  const bool shows_last = !canvas.redraw_requested && output.owner == renderer && output.width == width &&
                          output.height == height;
  Damage damage = shows_last && !st.force_whole_drawing
                      ? changed_area(st.drawn, st.draw_list, next, width, height)
                      : Damage{};
  for (std::size_t i = 0; damage.kind == Damage::Kind::Part && i < st.draw_list.size(); ++i) {
    if (SDL_HasIntersection(&next.bounds[i], &damage.part) && !UiRenderer::clips_exactly(st.draw_list[i]))
      damage = {};
  }
  if (damage.kind == Damage::Kind::Nothing) {
    // The pass changed no pixel: the window keeps what it shows, nothing is drawn or presented.
    next.nodes = st.draw_list;
    st.drawn = std::move(next);
    st.draw_pending = false;
    st.draw_deferrals = 0;
    return show_laid_out(ctx, st);
  }
  if (damage.kind == Damage::Kind::Whole && may_defer && past(ctx, k_whole_drawing_start)) return defer();
  st.draw_deferrals = 0;
  if (frame.texture &&
      (output_kept || frame.owner != renderer || frame.width != width || frame.height != height))
    frame.release();
  if (output.owner != renderer || output.width != width || output.height != height) output = {renderer, width, height};
  if (canvas.redraw_requested) {
    frame.valid = false;
    output.valid = false;
  }
  const std::optional<SDL_Rect> part =
      damage.kind == Damage::Kind::Part ? std::optional<SDL_Rect>(damage.part) : std::nullopt;
  bool partial = false;
  if (output_kept) {
    partial = part && output.valid;
  } else {
    if (part && !frame.texture && !frame.unsupported) {
      // The first small change: from now on frames are drawn into a kept target, this one whole.
      frame.texture = SDL_CreateTexture(renderer, canvas.pixel_format, SDL_TEXTUREACCESS_TARGET, width, height);
      frame.owner = renderer;
      frame.width = width;
      frame.height = height;
      frame.valid = false;
      frame.unsupported = frame.texture == nullptr;
    }
    partial = part && frame.texture && frame.valid;
    if (frame.texture && SDL_SetRenderTarget(renderer, frame.texture) != 0) {
      frame.release();
      frame.unsupported = true;
      partial = false;
    }
  }
  SDL_SetRenderDrawColor(renderer, canvas.clear_r, canvas.clear_g, canvas.clear_b, 255);
  if (partial) {
    SDL_RenderSetClipRect(renderer, &*part);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    SDL_RenderFillRect(renderer, &*part);
    st.renderer.draw(renderer, st.draw_list, &*part, next.bounds);
  } else {
    SDL_RenderSetClipRect(renderer, nullptr);
    SDL_RenderClear(renderer);
    st.renderer.draw(renderer, st.draw_list);
  }
  if (frame.texture) {
    // The kept frame goes to the output in one copy.
    SDL_SetRenderTarget(renderer, nullptr);
    SDL_RenderSetClipRect(renderer, nullptr);
    SDL_SetTextureBlendMode(frame.texture, SDL_BLENDMODE_NONE);
    SDL_RenderCopy(renderer, frame.texture, nullptr, nullptr);
    frame.valid = true;
  }
  output.valid = output_kept;
  if (partial && output_kept) canvas.changed = *part;
  next.nodes = st.draw_list;
  st.drawn = std::move(next);
  canvas.drawn = true;
  st.draw_pending = false;
  st.force_whole_drawing = false;
  show_laid_out(ctx, st);
  if (auto stats = ctx.resource_mut<UiStats>()) {
    auto& s = stats.bypass_change_detection();
    ++s.redraws;
    if (partial) ++s.partial_redraws;
  }
}

}  // namespace

void UiPlugin::build(App& app) {
  World& world = app.world();
  if (!world.has_resource<UiAssets>()) app.insert_resource(UiAssets{});
  app.init_resource<FontFallbacks>();
  app.init_resource<UiStats>();
  app.init_resource<MouseButtons>();
  app.init_resource<KeysHeld>();
  app.init_resource<CursorPosition>();
  app.init_resource<CursorIconRequest>();
  app.insert_resource(UiState{});
  app.insert_resource(ShownLayout{});
  if (const auto* w = world.resource<platform::PrimaryWindow>()) world.resource_ref<UiState>().backend = w->backend;
  app.add_event<KeyboardInput>();
  app.add_event<MouseWheel>();
  app.add_systems(stage::Input, ORVIX_SYSTEM(read_ui_input));
  app.add_systems(stage::Interaction, ORVIX_SYSTEM(update_interaction));
  app.add_systems(stage::UiPass, ORVIX_SYSTEM(run_ui_pass));
  app.add_systems(stage::Render, ORVIX_SYSTEM(draw_ui));
}

void request_full_pass(World& world) {
  if (auto st = world.resource_mut<UiState>()) {
    st.bypass_change_detection().force = true;
    st.bypass_change_detection().force_whole_drawing = true;
  }
}

}  // namespace orvix::engine::ui
