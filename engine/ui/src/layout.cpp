// The flex layout pass: one file, since the steps of the flex algorithm share most of their state.
// Sizes are border-box sizes throughout; the algorithm follows the CSS flexbox steps for a
// single-line container (no wrapping): flex base sizes, hypothetical sizes, resolution of
// flexible lengths with freezing, cross sizes with stretching, then alignment.
#include "orvix/engine/ui/layout.hpp"

#include <algorithm>
#include <cmath>
#include <span>

namespace orvix::engine::ui {
namespace {

using Kind = AvailableSpace::Kind;

/// What a parent asks of a child: known border-box sizes, and the room for the unknown ones.
struct Query {
  std::optional<float> known_w;
  std::optional<float> known_h;
  AvailableSpace avail_w;
  AvailableSpace avail_h;
  /// Whether a known size may be used to resolve the children's percentages. A size that came
  /// from content (an auto height in a column of auto height) is known but not definite.
  bool definite_w = true;
  bool definite_h = true;
  // Serves as the cache key in `Solver::compute`. The floats are compared exactly, and the room
  // and the definite flags count too, so a query that differs only in `definite_h` gets its own
  // entry.
  friend bool operator==(const Query&, const Query&) = default;
};

/// Position and size of a node relative to its parent's border box, as the parent placed it.
struct Placed {
  float x = 0.0F;
  float y = 0.0F;
  float w = 0.0F;
  float h = 0.0F;
  /// Content height measured from the padding box top (for scroll clamping).
  float content_h = 0.0F;
  // Set by the parent's `place_items` or `place_absolute`. It stays false for a node no parent
  // placed, such as one with `Display::None`, and `finish` then skips that node and its subtree.
  bool laid = false;
};

// The minimum is applied last, so it wins when the bounds cross: 50 with a minimum of 80 and a
// maximum of 60 becomes 60, then 80. `std::clamp` has no defined result for such bounds.
float clamp_opt(float v, std::optional<float> lo, std::optional<float> hi) {
  if (hi) v = std::min(v, *hi);
  if (lo) v = std::max(v, *lo);
  return v;
}

// Only a definite room has a number to shrink, and it stops at zero; min-content and max-content
// requests pass to the content unchanged.
AvailableSpace deflate(AvailableSpace a, float by) {
  if (a.kind == Kind::Definite) return AvailableSpace::definite(std::max(0.0F, a.value - by));
  return a;
}

/// One in-flow child during its parent's flex pass; "main" and "cross" follow the parent's axes.
struct Item {
  // Index into `tree_.nodes`, `placed_` and `cache_` alike.
  std::uint32_t id = 0;
  const Node* style = nullptr;
  float margin_main_start = 0.0F;
  float margin_main_end = 0.0F;
  float margin_cross_start = 0.0F;
  float margin_cross_end = 0.0F;
  /// Padding plus border along each axis: the smallest border box possible.
  float pb_main = 0.0F;
  float pb_cross = 0.0F;
  // Style size along the main axis, raised to the padding and border but not yet clamped to the
  // minimum and maximum.
  std::optional<float> size_main;
  std::optional<float> size_cross;
  // Unset while `min_main_pending` is true; `clamp_opt` then applies no lower bound at all.
  std::optional<float> min_main;
  std::optional<float> max_main;
  std::optional<float> min_cross;
  std::optional<float> max_cross;
  /// Minimum main size is automatic and content-based (not yet computed while unset).
  bool min_main_pending = false;
  AlignItems align = AlignItems::Stretch;
  /// Cross size fixed before the main size is known (style size, or a definite stretch).
  std::optional<float> cross_known;
  /// The main size resolves the item's percentages (the container's main size is definite).
  bool main_definite = false;
  // Flex base size before the minimum and maximum are applied. Growing and shrinking start from
  // this, not from `hypothetical`.
  float base = 0.0F;
  bool base_from_content = false;
  // The base clamped to its limits. `resolve_flexible_lengths` reuses the field as scratch, so
  // anything that needs the hypothetical size, like the sum in `flex`, must read it before that
  // call.
  float hypothetical = 0.0F;
  /// Main size during and after resolving flexible lengths.
  float target = 0.0F;
  bool frozen = false;
  float cross = 0.0F;
  [[nodiscard]] float margins_main() const { return margin_main_start + margin_main_end; }
  [[nodiscard]] float margins_cross() const { return margin_cross_start + margin_cross_end; }
};

// Sizes nodes by recursion: `compute` asks a leaf's measure function or runs `flex`, which calls
// `compute` again for each in-flow child. Children are first measured without side effects on
// `placed_`, as often as needed, then laid out once their final size is known. The cache lives as
// long as the solver, which relies on the tree staying unchanged meanwhile.
class Solver {
 public:
  // `placed` is held by reference and indexed by node id, so it needs one entry per node and must
  // outlive the solver.
  Solver(const LayoutTree& tree, std::vector<Placed>& placed)
      : tree_(tree), placed_(placed), cache_(tree.nodes.size()) {}

  /// The border-box size of node `id` under `q`; with `perform`, also places its descendants.
  LayoutSize compute(std::uint32_t id, const Query& q, bool perform) {
    // A cached size is enough for measuring, but not when performing: the descendants' positions
    // have to be written too, so that path always runs in full.
    if (!perform) {
      for (const auto& [key, size] : cache_[id]) {
        if (key == q) return size;
      }
    }
    const LayoutNode& node = tree_.nodes[id];
    LayoutSize size = node.measure ? measure_leaf(node, q) : flex(node.style, node.children, q, perform, id);
    if (perform) {
      // A node records its own size here, while its position is written by its parent. For
      // containers the content height comes from `record_content_height`, called inside `flex`.
      placed_[id].w = size.width;
      placed_[id].h = size.height;
      if (node.measure) placed_[id].content_h = size.height - node.style.border.vertical();
    } else if (cache_[id].size() < k_cache_entries) {
      // The first eight distinct queries of a node are kept and nothing is evicted; later ones are
      // computed again every time they are asked.
      cache_[id].emplace_back(q, size);
    }
    return size;
  }

  /// Lays out `root` as the only flex item of a window-sized row.
  void layout_root(std::uint32_t root, LayoutSize window) {
    Node frame;
    frame.width = Val::px(window.width);
    frame.height = Val::px(window.height);
    const std::vector<std::uint32_t> kids{root};
    Query q{window.width, window.height, AvailableSpace::definite(window.width),
            AvailableSpace::definite(window.height)};
    // The frame is not a node of the tree and has no slot in `placed_`, hence no `self`, and no
    // content height is recorded for it.
    flex(frame, kids, q, true, std::nullopt);
  }

 private:
  static constexpr std::size_t k_cache_entries = 8;

  // The measure function works in content sizes, so padding and border are taken off before the
  // call and added back after. With a known width of 100, 20 of horizontal and 10 of vertical
  // padding and border, it is asked for a width of 80; if it answers a height of 30, the result is
  // 100 by 40. Minimum and maximum sizes are left to the caller.
  LayoutSize measure_leaf(const LayoutNode& node, const Query& q) {
    const Node& s = node.style;
    const float pb_w = s.padding.horizontal() + s.border.horizontal();
    const float pb_h = s.padding.vertical() + s.border.vertical();
    if (q.known_w && q.known_h) return {*q.known_w, *q.known_h};
    std::optional<float> content_w;
    if (q.known_w) content_w = std::max(0.0F, *q.known_w - pb_w);
    const LayoutSize m = node.measure(content_w, deflate(q.avail_w, pb_w));
    return {q.known_w ? *q.known_w : m.width + pb_w, q.known_h ? *q.known_h : m.height + pb_h};
  }

  LayoutSize measure_item(const Item& it, bool row, std::optional<float> main, std::optional<float> cross,
                          AvailableSpace avail_main, AvailableSpace avail_cross) {
    // Main and cross are mapped back to width and height here. Only the main axis takes its
    // definiteness from the item; the cross axis keeps the default of true.
    Query q = row ? Query{main, cross, avail_main, avail_cross} : Query{cross, main, avail_cross, avail_main};
    (row ? q.definite_w : q.definite_h) = it.main_definite;
    return compute(it.id, q, false);
  }

  /// Room offered to an item on the cross axis when its cross size is not fixed.
  static AvailableSpace item_cross_avail(const Item& it, AvailableSpace container_cross) {
    if (it.cross_known) return AvailableSpace::definite(*it.cross_known);
    return deflate(container_cross, it.margins_cross());
  }

  /// Computes the automatic minimum main size of an item once (the content-based minimum,
  /// capped by its specified size and its maximum).
  void resolve_auto_min(Item& it, bool row, AvailableSpace container_cross) {
    // Clearing the flag makes repeated calls harmless, which `flex` relies on: it may ask for the
    // minimum while sizing the container and again before shrinking.
    if (!it.min_main_pending) return;
    it.min_main_pending = false;
    float content_min = 0.0F;
    if (!row && it.base_from_content) {
      content_min = it.base;  // block axis: min-content height equals the content height
    } else {
      // A row item is squeezed to its min-content width. A column item reaches this point when its
      // base came from a flex basis or a style height, so its content height still has to be
      // measured.
      const LayoutSize s = measure_item(it, row, std::nullopt, it.cross_known,
                                        row ? AvailableSpace::min_content() : AvailableSpace::max_content(),
                                        item_cross_avail(it, container_cross));
      content_min = row ? s.width : s.height;
    }
    // Content of 120 in an item with a style size of 80 gives a minimum of 80, so the automatic
    // minimum never pushes an item past its own size. The padding and border floor comes last and
    // beats both caps.
    if (it.size_main) content_min = std::min(content_min, *it.size_main);
    if (it.max_main) content_min = std::min(content_min, *it.max_main);
    it.min_main = std::max(content_min, it.pb_main);
  }

  // Builds an item up to its hypothetical size. `inner_w`, `inner_h` and `inner_main` are the
  // percentage bases and are empty when not definite, whereas `inner_cross` is the container's
  // known cross size even when percentages may not use it.
  Item make_item(std::uint32_t id, bool row, std::optional<float> inner_w, std::optional<float> inner_h,
                 std::optional<float> inner_main, std::optional<float> inner_cross, AvailableSpace avail_main,
                 AvailableSpace avail_cross, AlignItems container_align) {
    Item it;
    it.id = id;
    const Node& c = tree_.nodes[id].style;
    it.style = &c;
    const float pb_w = c.padding.horizontal() + c.border.horizontal();
    const float pb_h = c.padding.vertical() + c.border.vertical();
    // A border box cannot be smaller than its padding and border: a style width of 10 with 24 of
    // padding and border becomes 24.
    auto floor_w = [&](std::optional<float> v) { return v ? std::optional<float>(std::max(*v, pb_w)) : v; };
    auto floor_h = [&](std::optional<float> v) { return v ? std::optional<float>(std::max(*v, pb_h)) : v; };
    const auto w = floor_w(c.width.resolve(inner_w));
    const auto h = floor_h(c.height.resolve(inner_h));
    const auto min_w = c.min_width.resolve(inner_w);
    const auto min_h = c.min_height.resolve(inner_h);
    const auto max_w = c.max_width.resolve(inner_w);
    const auto max_h = c.max_height.resolve(inner_h);
    it.pb_main = row ? pb_w : pb_h;
    it.pb_cross = row ? pb_h : pb_w;
    it.size_main = row ? w : h;
    it.size_cross = row ? h : w;
    it.max_main = row ? max_w : max_h;
    it.max_cross = row ? max_h : max_w;
    it.min_cross = std::max(row ? min_h.value_or(0.0F) : min_w.value_or(0.0F), it.pb_cross);
    const Val& min_main_style = row ? c.min_width : c.min_height;
    // Only an item with visible overflow gets a content-based minimum. One that clips or scrolls
    // may shrink below its content, down to its padding and border.
    if (min_main_style.is_auto() && c.overflow.is_visible()) {
      it.min_main_pending = true;
    } else {
      it.min_main = std::max((row ? min_w : min_h).value_or(0.0F), it.pb_main);
    }
    it.main_definite = inner_main.has_value();
    it.margin_main_start = row ? c.margin.left : c.margin.top;
    it.margin_main_end = row ? c.margin.right : c.margin.bottom;
    it.margin_cross_start = row ? c.margin.top : c.margin.left;
    it.margin_cross_end = row ? c.margin.bottom : c.margin.right;
    switch (c.align_self) {
      case AlignSelf::Auto: it.align = container_align; break;
      case AlignSelf::Start: it.align = AlignItems::Start; break;
      case AlignSelf::Center: it.align = AlignItems::Center; break;
      case AlignSelf::End: it.align = AlignItems::End; break;
      case AlignSelf::Stretch: it.align = AlignItems::Stretch; break;
    }
    // With the cross size fixed early, the content is measured at that size. A stretched item with
    // margins of 5 and 5 in a container of 100 gets 90, before its limits apply. Otherwise `flex`
    // measures the cross size once the main size is settled.
    if (it.size_cross) {
      it.cross_known = clamp_opt(*it.size_cross, it.min_cross, it.max_cross);
    } else if (it.align == AlignItems::Stretch && inner_cross) {
      it.cross_known = clamp_opt(*inner_cross - it.margins_cross(), it.min_cross, it.max_cross);
    }
    const Val& basis_style = c.flex_basis;
    // The base is taken from the flex basis first, then from the style size, and from the
    // max-content size only when neither gives a value.
    if (auto basis = basis_style.resolve(inner_main)) {
      it.base = std::max(*basis, it.pb_main);
    } else if (it.size_main) {
      it.base = *it.size_main;
    } else {
      const LayoutSize s = measure_item(it, row, std::nullopt, it.cross_known, AvailableSpace::max_content(),
                                        item_cross_avail(it, avail_cross));
      it.base = row ? s.width : s.height;
      it.base_from_content = true;
    }
    (void)avail_main;
    // A content-based minimum never exceeds a max-content base, so it only matters once
    // the line shrinks; other bases need it now.
    if (!it.base_from_content) resolve_auto_min(it, row, avail_cross);
    // If the automatic minimum is still pending, only the maximum applies here.
    it.hypothetical = clamp_opt(it.base, it.min_main, it.max_main);
    return it;
  }

  /// Distributes free space along the main axis (grow or shrink, freezing clamped items).
  static void resolve_flexible_lengths(std::vector<Item>& items, float inner_main, float gaps, bool growing) {
    // Free space before any item is flexed, counting frozen items at their target and the others
    // at their base. It is kept for the case below where the factors add up to less than one.
    float initial_free = inner_main - gaps;
    for (Item& it : items) {
      const float factor = growing ? it.style->flex_grow : it.style->flex_shrink;
      it.target = it.hypothetical;
      // An item that cannot flex, or whose limits already moved it against the direction of
      // flexing, keeps its hypothetical size. When growing, a base of 200 with a maximum of 150 is
      // frozen at 150.
      it.frozen = factor <= 0.0F || (growing && it.base > it.hypothetical) || (!growing && it.base < it.hypothetical);
      initial_free -= (it.frozen ? it.target : it.base) + it.margins_main();
    }
    // Each round freezes at least one item, so as many rounds as items are enough, and one more
    // finds none left.
    for (std::size_t round = 0; round <= items.size(); ++round) {
      float remaining = inner_main - gaps;
      float factors = 0.0F;
      float scaled = 0.0F;
      bool any_unfrozen = false;
      for (const Item& it : items) {
        remaining -= (it.frozen ? it.target : it.base) + it.margins_main();
        if (it.frozen) continue;
        any_unfrozen = true;
        factors += growing ? it.style->flex_grow : it.style->flex_shrink;
        // Shrinking is weighted by the base without padding and border, since that part cannot
        // give way.
        scaled += it.style->flex_shrink * std::max(0.0F, it.base - it.pb_main);
      }
      if (!any_unfrozen) break;
      // Factors that sum to less than one hand out only that share of the space. A single item
      // with a grow factor of 0.5 and 100 free takes 50, not all of it.
      if (factors < 1.0F) {
        const float candidate = initial_free * factors;
        if (std::fabs(candidate) < std::fabs(remaining)) remaining = candidate;
      }
      float total_violation = 0.0F;
      for (Item& it : items) {
        if (it.frozen) continue;
        float t = it.base;
        // With nothing to distribute, items stay at their base. Growing may divide by `factors`,
        // because an unfrozen item has a factor above zero; the shrink weights can all be zero, so
        // they are checked.
        if (remaining != 0.0F) {
          if (growing) {
            t = it.base + remaining * it.style->flex_grow / factors;
          } else if (scaled > 0.0F) {
            // `remaining` is negative here. Bases of 200 and 100 with equal shrink factors and no
            // padding, 60 over the room, become 160 and 80.
            t = it.base + remaining * (it.style->flex_shrink * std::max(0.0F, it.base - it.pb_main)) / scaled;
          }
        }
        const float clamped = clamp_opt(t, it.min_main, it.max_main);
        total_violation += clamped - t;
        it.hypothetical = t;  // unclamped target, kept to tell min from max violations
        it.target = clamped;
      }
      for (Item& it : items) {
        if (it.frozen) continue;
        // The sign of the total decides which side is frozen: minimum violations when positive,
        // maximum ones when negative, everything when zero. Two items of base 0 and equal grow
        // factors in 200 each aim for 100; if one has a maximum of 50, the total is -50, that one
        // is frozen at 50, and the next round gives the other 150.
        const float violation = it.target - it.hypothetical;
        if (total_violation == 0.0F || (total_violation > 0.0F && violation > 0.0F) ||
            (total_violation < 0.0F && violation < 0.0F)) {
          it.frozen = true;
        }
      }
    }
  }

  // Sizes a container and, with `perform`, places its children. The order matters: item bases, the
  // container's main size, flexed main sizes, cross sizes measured at those main sizes, stretching
  // to the line, and only then placement.
  LayoutSize flex(const Node& s, std::span<const std::uint32_t> kids, const Query& q, bool perform,
                  std::optional<std::uint32_t> self) {
    const bool row = s.flex_direction == FlexDirection::Row;
    const float pb_w = s.padding.horizontal() + s.border.horizontal();
    const float pb_h = s.padding.vertical() + s.border.vertical();
    std::optional<float> inner_w;
    std::optional<float> inner_h;
    if (q.known_w) inner_w = std::max(0.0F, *q.known_w - pb_w);
    if (q.known_h) inner_h = std::max(0.0F, *q.known_h - pb_h);
    const AvailableSpace avail_w = inner_w ? AvailableSpace::definite(*inner_w) : deflate(q.avail_w, pb_w);
    const AvailableSpace avail_h = inner_h ? AvailableSpace::definite(*inner_h) : deflate(q.avail_h, pb_h);
    const std::optional<float> inner_main = row ? inner_w : inner_h;
    const std::optional<float> inner_cross = row ? inner_h : inner_w;
    // Percentages see a size only if it is definite. The known size itself is still used for
    // flexing and stretching.
    const std::optional<float> pct_w = q.definite_w ? inner_w : std::nullopt;
    const std::optional<float> pct_h = q.definite_h ? inner_h : std::nullopt;
    const std::optional<float> pct_main = row ? pct_w : pct_h;
    const AvailableSpace avail_main = row ? avail_w : avail_h;
    const AvailableSpace avail_cross = row ? avail_h : avail_w;
    const float gap = row ? s.column_gap : s.row_gap;

    std::vector<Item> items;
    items.reserve(kids.size());
    for (std::uint32_t kid : kids) {
      const Node& c = tree_.nodes[kid].style;
      // Hidden and absolute children take no part in the flow, so they add neither size nor gaps.
      if (c.display == Display::None || c.position == PositionType::Absolute) continue;
      items.push_back(make_item(kid, row, pct_w, pct_h, pct_main, inner_cross, avail_main, avail_cross,
                                s.align_items));
    }
    // The empty case is handled apart because `size() - 1` is unsigned and would wrap around.
    const float gaps = items.empty() ? 0.0F : gap * static_cast<float>(items.size() - 1);

    float sum_hyp = gaps;
    for (const Item& it : items) sum_hyp += it.hypothetical + it.margins_main();

    float main = 0.0F;
    if (inner_main) {
      // A column without a known height is as tall as its content whatever the room. A row does
      // the same when asked for its max-content width or when the content fits.
      main = *inner_main;
    } else if (!row || avail_main.kind == Kind::MaxContent ||
               (avail_main.kind == Kind::Definite && sum_hyp <= avail_main.value)) {
      main = sum_hyp;
    } else {
      float sum_min = gaps;
      for (Item& it : items) {
        resolve_auto_min(it, row, avail_cross);
        float contribution = it.size_main ? *it.size_main : it.min_main.value_or(it.pb_main);
        contribution = clamp_opt(contribution, it.min_main, it.max_main);
        sum_min += contribution + it.margins_main();
      }
      // Shrink-to-fit: with 500 of hypothetical size and a minimum of 120, a room of 300 gives 300
      // and a room of 80 gives 120.
      main = avail_main.kind == Kind::MinContent ? sum_min : std::min(sum_hyp, std::max(sum_min, avail_main.value));
    }

    const bool growing = sum_hyp < main;
    // Shrinking needs the automatic minimums as lower bounds, so those put off in `make_item` are
    // resolved before any length is flexed.
    if (!growing) {
      for (Item& it : items) resolve_auto_min(it, row, avail_cross);
    }
    resolve_flexible_lengths(items, main, gaps, growing);

    float line_cross = 0.0F;
    for (Item& it : items) {
      if (it.cross_known) {
        it.cross = *it.cross_known;
      } else {
        // The cross size depends on the final main size, as wrapped text gets taller when its item
        // is narrowed, so this measurement has to follow the flexing.
        const LayoutSize sz = measure_item(it, row, it.target, std::nullopt, AvailableSpace::definite(it.target),
                                           item_cross_avail(it, avail_cross));
        it.cross = clamp_opt(row ? sz.height : sz.width, it.min_cross, it.max_cross);
      }
      line_cross = std::max(line_cross, it.cross + it.margins_cross());
    }
    // A single line fills a container of known cross size, even when the items are larger and
    // overflow it.
    if (inner_cross) line_cross = *inner_cross;
    for (Item& it : items) {
      // In a container sized by its content, the line is known only now: stretched items of 30 and
      // 50 without margins both end at 50.
      if (it.align == AlignItems::Stretch && !it.size_cross) {
        it.cross = clamp_opt(line_cross - it.margins_cross(), it.min_cross, it.max_cross);
      }
    }

    const float border_box_w = q.known_w ? *q.known_w : (row ? main : line_cross) + pb_w;
    const float border_box_h = q.known_h ? *q.known_h : (row ? line_cross : main) + pb_h;
    if (!perform) return {border_box_w, border_box_h};

    place_items(s, items, row, main, line_cross, gap, pct_main.has_value());
    place_absolute(s, kids, row, border_box_w, border_box_h);
    // Reads the positions and sizes of the children, so it must come after both placement calls.
    if (self) record_content_height(s, kids, *self, border_box_h);
    return {border_box_w, border_box_h};
  }

  void place_items(const Node& s, std::vector<Item>& items, bool row, float main, float line_cross, float gap,
                   bool main_definite) {
    float used = 0.0F;
    for (const Item& it : items) used += it.target + it.margins_main();
    if (!items.empty()) used += gap * static_cast<float>(items.size() - 1);
    // Negative when the items overflow. End and centre alignment then move the items out past the
    // start edge, while space-between falls back to start.
    const float free = main - used;
    float offset = 0.0F;
    float between = 0.0F;
    switch (s.justify_content) {
      case JustifyContent::Start: break;
      case JustifyContent::End: offset = free; break;
      case JustifyContent::Center: offset = free / 2.0F; break;
      case JustifyContent::SpaceBetween:
        if (items.size() > 1 && free > 0.0F) between = free / static_cast<float>(items.size() - 1);
        break;
    }
    const float start_main = row ? s.border.left + s.padding.left : s.border.top + s.padding.top;
    const float start_cross = row ? s.border.top + s.padding.top : s.border.left + s.padding.left;
    const std::optional<float> inner_w = row ? main : line_cross;
    const std::optional<float> inner_h = row ? line_cross : main;
    float cursor = start_main + offset;
    for (Item& it : items) {
      cursor += it.margin_main_start;
      const float pos_main = cursor;
      cursor += it.target + it.margin_main_end + gap + between;
      const float free_cross = line_cross - it.cross - it.margins_cross();
      float cross_offset = 0.0F;
      if (it.align == AlignItems::Center) cross_offset = free_cross / 2.0F;
      if (it.align == AlignItems::End) cross_offset = free_cross;
      const float pos_cross = start_cross + it.margin_cross_start + cross_offset;
      Placed& p = placed_[it.id];
      p.laid = true;
      p.x = row ? pos_main : pos_cross;
      p.y = row ? pos_cross : pos_main;
      // Insets of an in-flow child shift it after placement without touching `cursor`, so its
      // siblings do not move. Left wins over right, and top over bottom.
      const Insets& in = it.style->inset;
      if (auto l = in.left.resolve(inner_w)) {
        p.x += *l;
      } else if (auto r = in.right.resolve(inner_w)) {
        p.x -= *r;
      }
      if (auto t = in.top.resolve(inner_h)) {
        p.y += *t;
      } else if (auto b = in.bottom.resolve(inner_h)) {
        p.y -= *b;
      }
      const float w = row ? it.target : it.cross;
      const float h = row ? it.cross : it.target;
      // Once laid out, widths resolve percentages (as the inline axis does in CSS); heights only
      // when stretched, given by the style, or flexed in a column of definite height.
      const bool cross_definite = it.size_cross.has_value() || it.align == AlignItems::Stretch;
      // Both sizes are known, so the child takes exactly the size decided here and only its
      // descendants remain to be laid out.
      Query q{w, h, AvailableSpace::definite(w), AvailableSpace::definite(h)};
      q.definite_h = row ? cross_definite : main_definite;
      compute(it.id, q, true);
    }
  }

  /// Static position of an absolute child on one axis when neither inset is set.
  static float static_offset(float start, float inner, float outer, int where) {
    if (where == 1) return start + (inner - outer) / 2.0F;
    if (where == 2) return start + inner - outer;
    return start;
  }

  // Absolute children are placed against the padding box of this direct parent, which is why the
  // final border box must be known first. They do not affect its size.
  void place_absolute(const Node& s, std::span<const std::uint32_t> kids, bool row, float box_w, float box_h) {
    const float cb_w = std::max(0.0F, box_w - s.border.horizontal());
    const float cb_h = std::max(0.0F, box_h - s.border.vertical());
    for (std::uint32_t kid : kids) {
      const Node& c = tree_.nodes[kid].style;
      if (c.display == Display::None || c.position != PositionType::Absolute) continue;
      const float pb_w = c.padding.horizontal() + c.border.horizontal();
      const float pb_h = c.padding.vertical() + c.border.vertical();
      const auto l = c.inset.left.resolve(cb_w);
      const auto r = c.inset.right.resolve(cb_w);
      const auto t = c.inset.top.resolve(cb_h);
      const auto b = c.inset.bottom.resolve(cb_h);
      const float mh = c.margin.horizontal();
      const float mv = c.margin.vertical();
      const auto min_w = std::max(c.min_width.resolve(cb_w).value_or(0.0F), pb_w);
      const auto min_h = std::max(c.min_height.resolve(cb_h).value_or(0.0F), pb_h);
      const auto max_w = c.max_width.resolve(cb_w);
      const auto max_h = c.max_height.resolve(cb_h);
      const float room_w = std::max(0.0F, cb_w - l.value_or(0.0F) - r.value_or(0.0F) - mh);
      const float room_h = std::max(0.0F, cb_h - t.value_or(0.0F) - b.value_or(0.0F) - mv);
      std::optional<float> w = c.width.resolve(cb_w);
      std::optional<float> h = c.height.resolve(cb_h);
      // Opposite insets with no style size stretch the child: in a box of 200, a left of 10 and a
      // right of 20 give 170, less the margins.
      if (!w && l && r) w = room_w;
      if (!h && t && b) h = room_h;
      if (w) w = clamp_opt(*w, min_w, max_w);
      if (h) h = clamp_opt(*h, min_h, max_h);
      // Taken before the height is filled in from content below, since such a height must not
      // resolve the descendants' percentages.
      const bool definite_h = h.has_value();
      // Width is settled before height, because the content height is measured at the final width.
      if (!w) {
        const LayoutSize sz = compute(
            kid, Query{std::nullopt, h, AvailableSpace::definite(room_w), AvailableSpace::definite(room_h)}, false);
        w = clamp_opt(sz.width, min_w, max_w);
      }
      if (!h) {
        const LayoutSize sz =
            compute(kid, Query{w, std::nullopt, AvailableSpace::definite(*w), AvailableSpace::definite(room_h)}, false);
        h = clamp_opt(sz.height, min_h, max_h);
      }
      AlignItems align = s.align_items;
      // The cast relies on each `AlignSelf` value after `Auto` being one above its `AlignItems`
      // counterpart; reordering either enum breaks it.
      if (c.align_self != AlignSelf::Auto) align = static_cast<AlignItems>(static_cast<int>(c.align_self) - 1);
      const int justify_where = s.justify_content == JustifyContent::Center ? 1
                                : s.justify_content == JustifyContent::End  ? 2
                                                                            : 0;
      const int align_where = align == AlignItems::Center ? 1 : align == AlignItems::End ? 2 : 0;
      // The static position uses the content box, inside the padding, unlike insets, which count
      // from the padding box.
      const float inner_w = box_w - s.border.horizontal() - s.padding.horizontal();
      const float inner_h = box_h - s.border.vertical() - s.padding.vertical();
      Placed& p = placed_[kid];
      p.laid = true;
      if (l) {
        p.x = s.border.left + *l + c.margin.left;
      } else if (r) {
        // With a left border of 2, a padding box of 200, a right inset of 10, no margin and a
        // width of 50, x is 142 from the parent's border box.
        p.x = s.border.left + cb_w - *r - c.margin.right - *w;
      } else {
        p.x = static_offset(s.border.left + s.padding.left, inner_w, *w + mh, row ? justify_where : align_where) +
              c.margin.left;
      }
      if (t) {
        p.y = s.border.top + *t + c.margin.top;
      } else if (b) {
        p.y = s.border.top + cb_h - *b - c.margin.bottom - *h;
      } else {
        p.y = static_offset(s.border.top + s.padding.top, inner_h, *h + mv, row ? align_where : justify_where) +
              c.margin.top;
      }
      Query q{w, h, AvailableSpace::definite(*w), AvailableSpace::definite(*h)};
      q.definite_h = definite_h;
      compute(kid, q, true);
    }
  }

  void record_content_height(const Node& s, std::span<const std::uint32_t> kids, std::uint32_t self, float box_h) {
    const float viewport = std::max(0.0F, box_h - s.border.vertical());
    float flow_end = 0.0F;
    float abs_end = 0.0F;
    bool any_flow = false;
    for (std::uint32_t kid : kids) {
      const Node& c = tree_.nodes[kid].style;
      if (c.display == Display::None) continue;
      const Placed& p = placed_[kid];
      if (c.position == PositionType::Absolute) {
        // An absolute child counts to its border box edge alone, while in-flow children also add
        // their bottom margin and, once below, the parent's bottom padding.
        abs_end = std::max(abs_end, p.y + p.h - s.border.top);
      } else {
        any_flow = true;
        flow_end = std::max(flow_end, p.y + p.h + c.margin.bottom - s.border.top);
      }
    }
    // Never less than the viewport. In-flow content ending at 480 with 20 of bottom padding gives
    // 500, which in a viewport of 300 leaves `finish` 200 to scroll.
    float content = std::max(viewport, abs_end);
    if (any_flow) content = std::max(content, flow_end + s.padding.bottom);
    placed_[self].content_h = content;
  }

  const LayoutTree& tree_;
  std::vector<Placed>& placed_;
  std::vector<std::vector<std::pair<Query, LayoutSize>>> cache_;
};

// Turns parent-relative positions into window positions, top down, since each child needs its
// parent's origin, scroll and visibility.
void finish(const LayoutTree& tree, const std::vector<Placed>& placed, std::vector<LayoutBox>& out,
            std::uint32_t id, float origin_x, float origin_y, bool parent_visible) {
  const LayoutNode& node = tree.nodes[id];
  const Placed& p = placed[id];
  if (!p.laid || node.style.display == Display::None) return;
  LayoutBox& box = out[id];
  box.displayed = true;
  box.x = origin_x + p.x;
  box.y = origin_y + p.y;
  box.width = p.w;
  box.height = p.h;
  box.content_height = p.content_h;
  // Visibility is inherited but can be set again: a `Visible` child of a hidden parent is shown.
  box.visible = node.style.visibility == Visibility::Inherited ? parent_visible
                                                               : node.style.visibility == Visibility::Visible;
  float scroll = 0.0F;
  if (node.style.overflow.y == OverflowAxis::Scroll) {
    const float viewport = std::max(0.0F, p.h - node.style.border.vertical());
    const float max_scroll = std::max(0.0F, p.content_h - viewport);
    // The stored scroll position may be stale after the content shrank, so it is clamped to the
    // present range; a value that is not finite counts as zero.
    scroll = std::isfinite(node.scroll_y) ? std::clamp(node.scroll_y, 0.0F, max_scroll) : 0.0F;
  }
  box.scroll_y = scroll;
  if (node.measure) return;
  // Scrolling moves the children up by the clamped offset and leaves the container's own box in
  // place.
  for (std::uint32_t kid : node.children) finish(tree, placed, out, kid, box.x, box.y - scroll, box.visible);
}

}  // namespace

// The result is indexed like `tree.nodes`; nodes that were not laid out keep a default box. Each
// root is laid out against the whole window, independently of the other roots.
std::vector<LayoutBox> compute_layout(const LayoutTree& tree, LayoutSize window) {
  std::vector<Placed> placed(tree.nodes.size());
  std::vector<LayoutBox> out(tree.nodes.size());
  Solver solver(tree, placed);
  for (std::uint32_t root : tree.roots) {
    solver.layout_root(root, window);
    finish(tree, placed, out, root, 0.0F, 0.0F, true);
  }
  return out;
}

}  // namespace orvix::engine::ui
