// Checks the flex layout against rectangles that headless Chromium computed for the same trees
// (tests/ui_layout/*.json with their committed *.expected.json; see docs/ui.md for the format).
// Usage: ui_layout_conformance FOLDER [FIXTURE.json ...]. Exit status 0 when every rectangle matches.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "orvix/engine/ui/layout.hpp"

namespace ui = orvix::engine::ui;
using nlohmann::json;

namespace {

// Bare numbers and "12px" both mean pixels, while "50%" passes 50 to percent(), not 0.5. A JSON
// value that is neither number nor string makes get<std::string>() throw, and main() reports that
// as a mismatch of the fixture.
ui::Val parse_val(const json& v) {
  if (v.is_number()) return ui::Val::px(v.get<float>());
  const auto s = v.get<std::string>();
  if (s == "auto") return ui::Val::auto_();
  if (s.ends_with("%")) return ui::Val::percent(std::stof(s.substr(0, s.size() - 1)));
  if (s.ends_with("px")) return ui::Val::px(std::stof(s.substr(0, s.size() - 2)));
  throw std::runtime_error("bad length " + s);
}

// CSS order: top, right, bottom, left; or [vertical, horizontal]; or one number.
ui::Edges parse_edges(const json& v) {
  if (v.is_number()) return ui::Edges::all(v.get<float>());
  std::vector<float> e = v.get<std::vector<float>>();
  // Two values are widened to the four-value CSS form, so [4, 8] becomes 4, 8, 4, 8 and ends as
  // left 8, right 8, top 4, bottom 4.
  if (e.size() == 2) e = {e[0], e[1], e[0], e[1]};
  if (e.size() != 4) throw std::runtime_error("edges need 1, 2 or 4 values");
  // Edges is filled in the order left, right, top, bottom, so the CSS order has to be permuted:
  // [1, 2, 3, 4] returns {4, 2, 1, 3}.
  return {e[3], e[1], e[0], e[2]};
}

// Looks a keyword up in a table given at the call. Callers must spell out E, because it cannot be
// deduced from a braced list.
template <class E>
E pick(const json& v, const std::map<std::string, E>& table) {
  auto it = table.find(v.get<std::string>());
  // A misspelt keyword stops the fixture here, where falling back to a default would test a
  // different style from the one written.
  if (it == table.end()) throw std::runtime_error("unknown value " + v.dump());
  return it->second;
}

ui::OverflowAxis parse_overflow(const json& v) {
  return pick<ui::OverflowAxis>(v, {{"visible", ui::OverflowAxis::Visible},
                                    {"clip", ui::OverflowAxis::Clip},
                                    {"scroll", ui::OverflowAxis::Scroll}});
}

// Starts from a default Node, so a key absent from the fixture keeps the engine's own default.
ui::Node parse_style(const json& s) {
  ui::Node n;
  // The pointers lead into the local `n`, so this table is of use only inside this function. It
  // lets the keys that share the length syntax go through parse_val() in one branch.
  const std::map<std::string, ui::Val*> lengths{
      {"width", &n.width},         {"height", &n.height},         {"min_width", &n.min_width},
      {"min_height", &n.min_height}, {"max_width", &n.max_width}, {"max_height", &n.max_height},
      {"flex_basis", &n.flex_basis}, {"left", &n.inset.left},     {"right", &n.inset.right},
      {"top", &n.inset.top},       {"bottom", &n.inset.bottom}};
  // nlohmann's default object is a sorted map, so keys arrive in alphabetical order whatever their
  // order in the file.
  for (const auto& [key, value] : s.items()) {
    if (auto it = lengths.find(key); it != lengths.end()) {
      *it->second = parse_val(value);
    } else if (key == "margin") {
      n.margin = parse_edges(value);
    } else if (key == "padding") {
      n.padding = parse_edges(value);
    } else if (key == "border") {
      n.border = parse_edges(value);
    } else if (key == "display") {
      n.display = pick<ui::Display>(value, {{"flex", ui::Display::Flex}, {"none", ui::Display::None}});
    } else if (key == "visibility") {
      n.visibility = pick<ui::Visibility>(value, {{"inherited", ui::Visibility::Inherited},
                                                  {"visible", ui::Visibility::Visible},
                                                  {"hidden", ui::Visibility::Hidden}});
    } else if (key == "position") {
      n.position = pick<ui::PositionType>(
          value, {{"relative", ui::PositionType::Relative}, {"absolute", ui::PositionType::Absolute}});
    } else if (key == "flex_direction") {
      n.flex_direction =
          pick<ui::FlexDirection>(value, {{"row", ui::FlexDirection::Row}, {"column", ui::FlexDirection::Column}});
    } else if (key == "flex_grow") {
      n.flex_grow = value.get<float>();
    } else if (key == "flex_shrink") {
      n.flex_shrink = value.get<float>();
    } else if (key == "justify_content") {
      n.justify_content = pick<ui::JustifyContent>(value, {{"start", ui::JustifyContent::Start},
                                                           {"center", ui::JustifyContent::Center},
                                                           {"end", ui::JustifyContent::End},
                                                           {"space-between", ui::JustifyContent::SpaceBetween}});
    } else if (key == "align_items") {
      n.align_items = pick<ui::AlignItems>(value, {{"start", ui::AlignItems::Start},
                                                   {"center", ui::AlignItems::Center},
                                                   {"end", ui::AlignItems::End},
                                                   {"stretch", ui::AlignItems::Stretch}});
    } else if (key == "align_self") {
      n.align_self = pick<ui::AlignSelf>(value, {{"auto", ui::AlignSelf::Auto},
                                                 {"start", ui::AlignSelf::Start},
                                                 {"center", ui::AlignSelf::Center},
                                                 {"end", ui::AlignSelf::End},
                                                 {"stretch", ui::AlignSelf::Stretch}});
    } else if (key == "row_gap") {
      n.row_gap = value.get<float>();
    } else if (key == "column_gap") {
      n.column_gap = value.get<float>();
    } else if (key == "overflow") {
      // "overflow" sorts before "overflow_x" and "overflow_y", so the shorthand sets both axes
      // first and a single-axis key then overrides its own.
      n.overflow.x = n.overflow.y = parse_overflow(value);
    } else if (key == "overflow_x") {
      n.overflow.x = parse_overflow(value);
    } else if (key == "overflow_y") {
      n.overflow.y = parse_overflow(value);
    } else {
      throw std::runtime_error("unknown style key " + key);
    }
  }
  return n;
}

// What the report needs to know about a node. Entries are pushed in step with tree.nodes, so one
// index serves both vectors; depth, 0 for a root, widens the tolerance.
struct Named {
  std::string id;
  int depth = 0;
};

// Appends the node and then, recursively, its subtree, parent before children, and returns the
// node's index for the caller to store in `children` or `roots`.
std::uint32_t add_node(ui::LayoutTree& tree, std::vector<Named>& names, const json& j, const std::string& path,
                       int depth) {
  // The slot is claimed before the recursion so that tree.nodes and names stay parallel. It is
  // held as an index because the children's emplace_back calls may reallocate the vector and would
  // leave a reference dangling.
  const auto index = static_cast<std::uint32_t>(tree.nodes.size());
  tree.nodes.emplace_back();
  // A node without an id is named by its path: "0.2.1" is the second child of the third child of
  // the first root. The expectations must use the same names.
  names.push_back({j.value("id", path), depth});
  ui::LayoutNode node;
  node.style = parse_style(j.value("style", json::object()));
  node.scroll_y = j.value("scroll_y", 0.0F);
  if (j.contains("measure")) {
    // The size is captured by value because the callback outlives this call. It ignores the space
    // offered, so the leaf acts as content of one fixed size.
    const float w = j["measure"][0].get<float>();
    const float h = j["measure"][1].get<float>();
    node.measure = [w, h](std::optional<float>, ui::AvailableSpace) { return ui::LayoutSize{w, h}; };
  }
  if (j.contains("children")) {
    int i = 0;
    for (const json& child : j["children"]) {
      node.children.push_back(add_node(tree, names, child, path + "." + std::to_string(i++), depth + 1));
    }
  }
  // Filled in only now, when the children have their indices; until then the slot holds a default
  // node.
  tree.nodes[index] = std::move(node);
  return index;
}

// Returns the number of mismatches in one fixture.
int check_fixture(const std::filesystem::path& path) {
  // A file that cannot be opened reads as empty input, on which json::parse throws; main() turns
  // that into one mismatch.
  std::ifstream in(path);
  const json fixture = json::parse(in);
  auto expected_path = path;
  // Only the last extension is replaced: "row.json" leads to "row.expected.json".
  expected_path.replace_extension(".expected.json");
  std::ifstream expected_in(expected_path);
  if (!expected_in) {
    std::cout << path.filename().string() << ": no expectations (run tests/ui_layout/generate.py)\n";
    return 1;
  }
  const json expected = json::parse(expected_in);

  ui::LayoutTree tree;
  std::vector<Named> names;
  int r = 0;
  for (const json& root : fixture["roots"]) tree.roots.push_back(add_node(tree, names, root, std::to_string(r++), 0));
  // The boxes come back in the order of tree.nodes, which is also the order of `names`. The
  // expectations hold only for this 1280 × 720 viewport.
  const auto boxes = ui::compute_layout(tree, {1280.0F, 720.0F});

  int failures = 0;
  // Captures by reference, so each call raises the count that the function returns.
  auto report = [&](const std::string& what) {
    std::cout << path.filename().string() << ": " << what << "\n";
    ++failures;
  };
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto& [id, depth] = names[i];
    const auto& box = boxes[i];
    // `expected` is const, and nlohmann's const operator[] must not be given an absent key, so the
    // id is looked for first.
    if (!expected["rects"].contains(id)) {
      report(id + ": no expected rectangle");
      continue;
    }
    const auto want = expected["rects"][id].get<std::vector<double>>();
    const double got[4] = {box.x, box.y, box.width, box.height};
    // Chromium rounds to 1/64 px at each level of nesting; we keep exact fractions.
    const double tolerance = (depth + 1) / 64.0 + 1e-4;
    // The order is x, y, width, height. A root may be off by 1/64 + 0.0001, about 0.0157 px, and a
    // node at depth 3 by 4/64 + 0.0001, about 0.0626 px.
    for (int k = 0; k < 4; ++k) {
      if (std::fabs(got[k] - want[static_cast<std::size_t>(k)]) > tolerance) {
        char buf[256];
        std::snprintf(buf, sizeof buf, "%s: got [%g, %g, %g, %g], Chromium [%g, %g, %g, %g]", id.c_str(), got[0],
                      got[1], got[2], got[3], want[0], want[1], want[2], want[3]);
        report(buf);
        // The message already shows the four numbers, so a node's rectangle counts as one mismatch
        // however many of them differ.
        break;
      }
    }
    if (expected["visible"].contains(id) && expected["visible"][id].get<bool>() != box.visible) {
      report(id + ": visible " + (box.visible ? "true" : "false") + ", Chromium the opposite");
    }
    // Compares the offset that the layout returns, not the one the fixture asked for, and allows
    // half a pixel. Ids without an entry are not checked.
    if (expected["scroll"].contains(id) && std::fabs(expected["scroll"][id].get<double>() - box.scroll_y) > 0.5) {
      report(id + ": scroll " + std::to_string(box.scroll_y) + ", Chromium " + expected["scroll"][id].dump());
    }
  }
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: ui_layout_conformance FOLDER [FIXTURE.json ...]\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::vector<std::filesystem::path> fixtures;
  // Names are taken relative to FOLDER; an absolute path replaces it, as path's operator/ defines.
  for (int i = 2; i < argc; ++i) fixtures.push_back(folder / argv[i]);
  if (fixtures.empty()) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const auto name = entry.path().filename().string();
      // Expectation files end in ".json" too and would otherwise be run as fixtures.
      if (name.ends_with(".json") && !name.ends_with(".expected.json")) fixtures.push_back(entry.path());
    }
  }
  // directory_iterator gives no fixed order, so sorting keeps the output the same from run to run.
  std::sort(fixtures.begin(), fixtures.end());
  // An empty folder gets status 2, since zero mismatches out of zero fixtures would look like a
  // pass.
  if (fixtures.empty()) {
    std::cerr << "no fixtures in " << folder << "\n";
    return 2;
  }
  int failures = 0;
  for (const auto& f : fixtures) {
    // Caught per fixture, so a malformed one adds one mismatch and the rest still run.
    try {
      failures += check_fixture(f);
    } catch (const std::exception& e) {
      std::cout << f.filename().string() << ": " << e.what() << "\n";
      ++failures;
    }
  }
  std::cout << fixtures.size() << " fixtures, " << failures << " mismatches\n";
  return failures == 0 ? 0 : 1;
}
