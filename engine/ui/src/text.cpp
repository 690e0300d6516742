// Shaping, measuring and line breaking of paragraphs. Runs are split where the span changes
// and where the span's font lacks a glyph (SDL_ttf has no fallback of its own); break
// opportunities come from ICU's line-break rules, so Japanese breaks between ideographs.
#include "orvix/engine/ui/text.hpp"

#include <SDL2/SDL_ttf.h>
#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>

namespace orvix::engine::ui {
namespace {

constexpr float k_line_height_factor = 1.2F;
constexpr std::size_t k_measure_group_bytes = 512;

/// Decodes one UTF-8 scalar at `i`, advancing it; malformed bytes give U+FFFD.
char32_t next_scalar(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  auto cont = [&](std::size_t k) { return k < s.size() && (static_cast<unsigned char>(s[k]) & 0xC0U) == 0x80U; };
  if (b0 < 0x80U) {
    ++i;
    return b0;
  }
  int len = b0 >= 0xF0U ? 4 : b0 >= 0xE0U ? 3 : b0 >= 0xC0U ? 2 : 0;
  if (len == 0) {
    ++i;
    return 0xFFFD;
  }
  char32_t c = b0 & (0x7FU >> static_cast<unsigned>(len));
  for (int k = 1; k < len; ++k) {
    if (!cont(i + static_cast<std::size_t>(k))) {
      ++i;
      return 0xFFFD;
    }
    c = (c << 6U) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3FU);
  }
  i += static_cast<std::size_t>(len);
  return c;
}

bool is_space(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000 || c == 0xA0; }
bool is_newline(char32_t c) { return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029; }

struct SpanRange {
  std::size_t span = 0;
  std::size_t begin = 0;
  std::size_t end = 0;
};

/// This thread's line breaker. Made once: making one reads ICU's rules anew, about 0.1 ms, which
/// a screen of new texts would pay once a text.
icu::BreakIterator* line_breaker() {
  thread_local const std::unique_ptr<icu::BreakIterator> breaker = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) made.reset();
    return made;
  }();
  return breaker.get();
}

/// Byte offsets after which a line may break (the last is the text's end), with a flag for
/// mandatory breaks.
std::vector<std::pair<std::size_t, bool>> break_opportunities(std::string_view text, bool wrap) {
  std::vector<std::pair<std::size_t, bool>> out;
  if (text.empty()) return out;
  if (!wrap) {
    std::size_t i = 0;
    while (i < text.size()) {
      const std::size_t at = i;
      const char32_t c = next_scalar(text, i);
      if (c == '\n' || c == 0x2028 || c == 0x2029) out.emplace_back(i, true);
      (void)at;
    }
    if (out.empty() || out.back().first != text.size()) out.emplace_back(text.size(), false);
    return out;
  }
  UErrorCode status = U_ZERO_ERROR;
  UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  icu::BreakIterator* it = line_breaker();
  if (U_FAILURE(status) || !it) {
    if (ut) utext_close(ut);
    out.emplace_back(text.size(), false);
    return out;
  }
  it->setText(ut, status);
  if (U_FAILURE(status)) {
    utext_close(ut);
    out.emplace_back(text.size(), false);
    return out;
  }
  for (int32_t pos = it->next(); pos != icu::BreakIterator::DONE; pos = it->next()) {
    const bool hard = it->getRuleStatus() >= UBRK_LINE_HARD && it->getRuleStatus() < UBRK_LINE_HARD_LIMIT;
    out.emplace_back(static_cast<std::size_t>(pos), hard && static_cast<std::size_t>(pos) < text.size());
  }
  utext_close(ut);  // the iterator keeps a shallow copy, which it never reads before the next setText
  if (out.empty() || out.back().first != text.size()) out.emplace_back(text.size(), false);
  return out;
}

bool same_texture(const GlyphRun& a, const GlyphRun& b) {
  return a.font == b.font && a.pixel_size == b.pixel_size && a.color == b.color;
}

float measure_run(TTF_Font* face, std::string_view s, float scale) {
  if (!face || s.empty()) return 0.0F;
  SecretString copy(s);  // SDL_ttf wants a terminated string; the run may be secret
  copy.push_back('\0');
  int w = 0;
  int h = 0;
  TTF_SizeUTF8(face, copy.data(), &w, &h);
  return static_cast<float>(w) / scale;
}

}  // namespace

PreparedText::PreparedText(const Text& text, std::span<const FontHandle> fallbacks, float scale)
    : justify_(text.justify), wrap_(text.linebreak == LineBreak::WordOrCharacter) {
  if (!(scale > 0.0F)) scale = 1.0F;
  scale_ = scale;
  SecretString joined;  // the paragraph may hold a secret; keep the whole copy in a zeroing buffer
  std::vector<SpanRange> ranges;
  for (std::size_t s = 0; s < text.spans.size(); ++s) {
    const auto v = text.spans[s].text.view();
    if (v.empty()) continue;
    ranges.push_back({s, joined.size(), joined.size() + v.size()});
    joined.append(v);
  }
  const std::string_view all = joined.view();
  const auto breaks = break_opportunities(all, wrap_);

  // SDL_ttf measures in whole pixels, and a line draws its runs of one face, size and colour as
  // one string. Summing per-piece widths loses up to half a pixel at each break opportunity, so
  // a bold label of several words came out narrower than drawn and ate the space after it. A run
  // is therefore measured together with the runs before it that a line would draw with it, and
  // gets the growth of that string's width. Groups restart after a few hundred bytes, so a long
  // text is not measured over and over from its start; a line's drawn runs are measured exactly
  // when it is laid out.
  SecretString group_text;
  GlyphRun group_key;  // face, size and colour of the group's runs (its text stays empty)
  bool grouped = false;
  float group_width = 0.0F;
  auto measure_in_group = [&](TTF_Font* face, GlyphRun& r) {
    if (grouped && same_texture(group_key, r) && group_text.size() < k_measure_group_bytes) {
      group_text.append(r.text.view());
      const float grown = measure_run(face, group_text.view(), scale);
      r.width = grown - group_width;
      group_width = grown;
    } else {
      group_text = SecretString(r.text.view());
      group_width = measure_run(face, group_text.view(), scale);
      r.width = group_width;
      group_key.font = r.font;
      group_key.pixel_size = r.pixel_size;
      group_key.color = r.color;
      grouped = true;
    }
  };

  std::size_t piece_begin = 0;
  std::size_t range_index = 0;
  for (const auto& [piece_end, hard] : breaks) {
    Piece piece;
    piece.hard_break = hard;
    std::size_t i = piece_begin;
    while (i < piece_end) {
      while (range_index < ranges.size() && ranges[range_index].end <= i) ++range_index;
      if (range_index >= ranges.size()) break;
      const SpanRange& r = ranges[range_index];
      const TextSpan& span = text.spans[r.span];
      const std::size_t stop = std::min(piece_end, r.end);
      const float px = span.size * scale;
      piece.line_height = std::max(piece.line_height, span.size * k_line_height_factor);
      // Split the span's part of this piece into runs by the first font that has each glyph.
      GlyphRun run;
      FontAsset* run_font = nullptr;
      auto flush = [&] {
        if (run.text.empty()) return;
        TTF_Font* face = run.font ? run.font->face(px) : nullptr;
        measure_in_group(face, run);
        run.ascent = face ? static_cast<float>(TTF_FontAscent(face)) / scale : 0.0F;
        piece.ascent = std::max(piece.ascent, run.ascent);
        if (face) piece.descent = std::max(piece.descent, -static_cast<float>(TTF_FontDescent(face)) / scale);
        piece.width += run.width;
        piece.runs.push_back(std::move(run));
        run = GlyphRun{};
      };
      while (i < stop) {
        const std::size_t at = i;
        const char32_t c = next_scalar(all, i);
        if (is_newline(c)) continue;  // the break itself draws nothing
        FontHandle chosen;
        if (is_space(c) && run_font) {
          chosen = run.font;
        } else {
          chosen = span.font;
          TTF_Font* face = span.font ? span.font->face(px) : nullptr;
          if (!face || !TTF_GlyphIsProvided32(face, c)) {
            for (const auto& fb : fallbacks) {
              TTF_Font* f = fb ? fb->face(px) : nullptr;
              if (f && TTF_GlyphIsProvided32(f, c)) {
                chosen = fb;
                break;
              }
            }
          }
        }
        if (chosen.get() != run_font) {
          flush();
          run_font = chosen.get();
          run.font = chosen;
          run.pixel_size = px;
          run.color = span.color;
        }
        run.text.append(all.substr(at, i - at));
      }
      flush();
      i = stop;
    }
    // White space at the end of a piece hangs past the line's end.
    if (!piece.runs.empty()) {
      GlyphRun& last = piece.runs.back();
      const auto v = last.text.view();
      std::size_t trimmed = v.size();
      while (trimmed > 0 && (v[trimmed - 1] == ' ' || v[trimmed - 1] == '\t')) --trimmed;
      if (trimmed < v.size()) {
        TTF_Font* face = last.font ? last.font->face(last.pixel_size) : nullptr;
        const std::string_view g = group_text.view();
        piece.trailing = group_width - measure_run(face, g.substr(0, g.size() - (v.size() - trimmed)), scale);
      }
    }
    if (piece.line_height == 0.0F && !text.spans.empty()) piece.line_height = text.spans.front().size * k_line_height_factor;
    min_width_ = std::max(min_width_, piece.width - piece.trailing);
    if (hard) grouped = false;  // a line always starts after a mandatory break
    pieces_.push_back(std::move(piece));
    piece_begin = piece_end;
  }
  for (const Break& b : break_lines(std::nullopt)) max_width_ = std::max(max_width_, b.width);
}

std::vector<PreparedText::Break> PreparedText::break_lines(std::optional<float> width) const {
  std::vector<Break> lines;
  Break current;
  bool open = false;
  float accum = 0.0F;
  for (std::size_t i = 0; i < pieces_.size(); ++i) {
    const Piece& p = pieces_[i];
    if (open && wrap_ && width && accum + p.width - p.trailing > *width + 0.01F) {
      lines.push_back(current);
      open = false;
    }
    if (!open) {
      current = Break{i, i, 0.0F};
      accum = 0.0F;
      open = true;
    }
    accum += p.width;
    current.last = i + 1;
    current.width = accum - p.trailing;
    if (p.hard_break) {
      lines.push_back(current);
      open = false;
    }
  }
  if (open) lines.push_back(current);
  return lines;
}

LayoutSize PreparedText::measure(std::optional<float> known_width, AvailableSpace available) const {
  if (pieces_.empty()) return {known_width.value_or(0.0F), 0.0F};
  std::optional<float> limit = known_width;
  if (!limit && wrap_) {
    if (available.kind == AvailableSpace::Kind::Definite) limit = available.value;
    if (available.kind == AvailableSpace::Kind::MinContent) limit = min_width_;
  }
  float w = 0.0F;
  float h = 0.0F;
  for (const Break& b : break_lines(limit)) {
    w = std::max(w, b.width);
    float lh = 0.0F;
    for (std::size_t i = b.first; i < b.last; ++i) lh = std::max(lh, pieces_[i].line_height);
    h += lh;
  }
  return {known_width.value_or(w), h};
}

TextLayout PreparedText::layout(std::optional<float> width) const {
  TextLayout out;
  const auto breaks = break_lines(width);
  float box_w = width.value_or(0.0F);
  if (!width) {
    for (const Break& b : breaks) box_w = std::max(box_w, b.width);
  }
  float y = 0.0F;
  for (const Break& b : breaks) {
    TextLine line;
    line.y = y;
    line.width = b.width;
    float ascent = 0.0F;
    float descent = 0.0F;
    for (std::size_t i = b.first; i < b.last; ++i) {
      line.height = std::max(line.height, pieces_[i].line_height);
      ascent = std::max(ascent, pieces_[i].ascent);
      descent = std::max(descent, pieces_[i].descent);
    }
    // Half-leading: the glyphs' ascent-to-descent box is centred in the 1.2 × size line box.
    line.baseline = (line.height - (ascent + descent)) / 2.0F + ascent;
    line.x = justify_ == TextJustify::Center ? (box_w - line.width) / 2.0F : 0.0F;
    for (std::size_t i = b.first; i < b.last; ++i) {
      for (const auto& r : pieces_[i].runs) {
        // Runs of one face, size and colour are drawn as one texture: fewer draws, kerning kept.
        if (!line.runs.empty() && same_texture(line.runs.back(), r)) {
          line.runs.back().text.append(r.text.view());
          continue;
        }
        line.runs.push_back(r);
      }
    }
    // Each run advances by the width of the very string drawn, so the next one starts where the
    // texture ends.
    float x = 0.0F;
    for (GlyphRun& r : line.runs) {
      r.x = x;
      r.width = measure_run(r.font ? r.font->face(r.pixel_size) : nullptr, r.text.view(), scale_);
      x += r.width;
    }
    out.size.width = std::max(out.size.width, line.width);
    y += line.height;
    out.lines.push_back(std::move(line));
  }
  out.size.height = y;
  if (width) out.size.width = *width;
  return out;
}

}  // namespace orvix::engine::ui
