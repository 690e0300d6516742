// Text of the user interface: spans with their own font, size and colour laid out as one
// paragraph (line height 1.2 × size, left or centred lines, wrapping at Unicode line-break
// opportunities), with runs split by glyph coverage so that a fallback font draws what the
// span's font lacks. Owns shaping and measuring; does not own textures or drawing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orvix/engine/ui/assets.hpp"
#include "orvix/engine/ui/layout.hpp"
#include "orvix/engine/ui/style.hpp"
#include "orvix/secret_string.hpp"

namespace orvix::engine::ui {

/// The characters of a span: an ordinary string, or a secret one (a revealed password) kept in
/// the zeroing string type.
class TextContent {
 public:
  TextContent() = default;
  TextContent(std::string text) : value_(std::move(text)) {}  // NOLINT: plain text converts
  TextContent(const char* text) : value_(std::string(text)) {}  // NOLINT
  TextContent(SecretString secret) : value_(std::move(secret)) {}  // NOLINT
  [[nodiscard]] std::string_view view() const {
    return std::visit([](const auto& v) -> std::string_view {
      if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>) {
        return v;
      } else {
        return v.view();
      }
    }, value_);
  }
  [[nodiscard]] bool is_secret() const { return std::holds_alternative<SecretString>(value_); }
  friend bool operator==(const TextContent& a, const TextContent& b) {
    return a.is_secret() == b.is_secret() && a.view() == b.view();
  }

 private:
  std::variant<std::string, SecretString> value_;
};

/// One span: characters with a font, a size in logical pixels and a colour (with alpha).
struct TextSpan {
  TextContent text;
  FontHandle font;
  float size = 16.0F;
  Color color = Color::white();
  friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

/// Horizontal placement of each line inside the node's content box.
enum class TextJustify : std::uint8_t { Left, Center };
/// Whether lines wrap at line-break opportunities within the available width.
enum class LineBreak : std::uint8_t { WordOrCharacter, NoWrap };

/// A paragraph of spans. Changing any field (fonts included) lays the text out again.
struct Text {
  std::vector<TextSpan> spans;
  TextJustify justify = TextJustify::Left;
  LineBreak linebreak = LineBreak::WordOrCharacter;
  /// A single span of one font, size and colour.
  static Text plain(TextContent text, FontHandle font, float size, Color color) {
    Text t;
    t.spans.push_back(TextSpan{std::move(text), std::move(font), size, color});
    return t;
  }
  /// True when any span holds secret characters: then cached copies are wiped on every change.
  [[nodiscard]] bool is_secret() const {
    for (const auto& s : spans)
      if (s.text.is_secret()) return true;
    return false;
  }
  friend bool operator==(const Text&, const Text&) = default;
};

/// A stretch of characters drawn with one face, size and colour.
struct GlyphRun {
  FontHandle font;
  /// Size in physical pixels.
  float pixel_size = 0.0F;
  Color color;
  /// The run's characters; a zeroing buffer, since runs of a secret text hold secrets.
  SecretString text;
  /// Left edge relative to the line's start, and advance width, in logical pixels.
  float x = 0.0F;
  float width = 0.0F;
  /// Font ascent in logical pixels, for placing runs of different fonts on one baseline.
  float ascent = 0.0F;
};

/// One laid-out line.
struct TextLine {
  /// Offset of the line box from the paragraph's left (justification) and top, logical px.
  float x = 0.0F;
  float y = 0.0F;
  float width = 0.0F;
  float height = 0.0F;
  /// Baseline offset from the line's top.
  float baseline = 0.0F;
  std::vector<GlyphRun> runs;
};

/// The paragraph laid out for one width.
struct TextLayout {
  std::vector<TextLine> lines;
  LayoutSize size;
};

/// A paragraph split into unbreakable pieces with measured runs, ready to be broken into lines
/// for any width without shaping again. Built from a `Text` at one scale factor.
class PreparedText {
 public:
  /// Shapes and measures `text` at `scale` physical pixels per logical pixel; `fallbacks` are
  /// tried, in order, for characters the span's font lacks. Fonts that are not ready measure as
  /// nothing.
  PreparedText(const Text& text, std::span<const FontHandle> fallbacks, float scale);

  /// The size for layout (see `MeasureFn`): wrapped within `known_width` or the available width.
  [[nodiscard]] LayoutSize measure(std::optional<float> known_width, AvailableSpace available) const;
  /// Lines for a content box of `width` (no limit when absent), justified inside it.
  [[nodiscard]] TextLayout layout(std::optional<float> width) const;
  /// The widest piece (the min-content width).
  [[nodiscard]] float min_content_width() const { return min_width_; }

 private:
  struct Piece {
    std::vector<GlyphRun> runs;
    float width = 0.0F;
    /// Width of the trailing white space, which hangs at a line's end.
    float trailing = 0.0F;
    float line_height = 0.0F;
    float ascent = 0.0F;
    float descent = 0.0F;
    /// A mandatory break follows.
    bool hard_break = false;
  };
  struct Break {
    std::size_t first = 0;
    std::size_t last = 0;  // one past
    float width = 0.0F;
  };
  [[nodiscard]] std::vector<Break> break_lines(std::optional<float> width) const;

  std::vector<Piece> pieces_;
  TextJustify justify_;
  bool wrap_;
  float scale_ = 1.0F;
  float min_width_ = 0.0F;
  float max_width_ = 0.0F;
};

}  // namespace orvix::engine::ui
