#include "src/locale/locale_fluent.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <variant>

namespace orvix::launcher::locale {
namespace {

bool is_id_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_id_char(char c) { return is_id_start(c) || (c >= '0' && c <= '9') || c == '_' || c == '-'; }
bool is_entry_start(char c) { return is_id_start(c) || c == '-' || c == '#'; }

// A syntax error: where it was found and what was expected there.
struct SyntaxError {
  std::size_t pos;
  std::string what;
};

// A piece of a pattern before indentation is removed: text, a placeable, or the line breaks and
// indentation that start a continuation line (of which the common indentation is cut later).
struct RawElement {
  enum Kind { Text, Variable, Indent } kind;
  std::string text;
};

}  // namespace

// Walks one catalogue text. Positions are byte offsets; "\r\n" counts as one line end.
class CatalogueParser {
 public:
  explicit CatalogueParser(std::string_view s) : s_(s) {}

  Catalogue run() {
    Catalogue out;
    skip_blank_block();
    while (pos_ < s_.size()) {
      const std::size_t start = pos_;
      std::optional<SyntaxError> err;
      std::string key;
      Pattern value;
      const char c = s_[pos_];
      if (c == '#') {
        err = comment();
      } else if (is_id_start(c)) {
        err = message(key, value);
      } else if (c == '-') {
        err = SyntaxError{pos_, "terms are not used in the catalogues"};
      } else {
        err = SyntaxError{pos_, "expected a message, a comment or a blank line"};
      }
      if (err) {
        out.errors_.push_back("line " + std::to_string(line_of(err->pos)) + ": " + err->what);
        pos_ = junk_end(start, err->pos);
      } else if (!key.empty()) {
        if (out.messages_.contains(key)) {
          out.duplicates_.push_back(key);
        } else {
          out.keys_.push_back(key);
          out.messages_.emplace(std::move(key), std::move(value));
        }
      }
      skip_blank_block();
    }
    return out;
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;

  [[nodiscard]] bool at_end(std::size_t p) const { return p >= s_.size(); }
  // Length of the line end at `p` (1 for LF, 2 for CRLF), 0 when there is none.
  [[nodiscard]] std::size_t eol_at(std::size_t p) const {
    if (p < s_.size() && s_[p] == '\n') return 1;
    if (p + 1 < s_.size() && s_[p] == '\r' && s_[p + 1] == '\n') return 2;
    return 0;
  }
  [[nodiscard]] std::size_t skip_spaces(std::size_t p) const {
    while (p < s_.size() && s_[p] == ' ') ++p;
    return p;
  }
  [[nodiscard]] std::size_t line_of(std::size_t p) const {
    return 1 + static_cast<std::size_t>(
                   std::count(s_.begin(), s_.begin() + static_cast<std::ptrdiff_t>(p), '\n'));
  }

  // Blank lines (spaces only) up to the first line with content; spaces before the end of the
  // text count as a blank line too.
  void skip_blank_block() {
    peek_blank_block(pos_, pos_);
    if (at_end(skip_spaces(pos_))) pos_ = s_.size();
  }

  // Where the junk that began at `start` ends: at the first following line that can start an
  // entry. Like Fluent, the search starts on the line of the error when that lies further on.
  [[nodiscard]] std::size_t junk_end(std::size_t start, std::size_t error_pos) const {
    std::size_t i = error_pos;
    const std::size_t nl = error_pos == 0 ? std::string_view::npos : s_.rfind('\n', error_pos);
    if (nl != std::string_view::npos && nl > start) i = nl;
    if (i <= start) i = start + 1;
    while (i < s_.size()) {
      if (const std::size_t e = eol_at(i)) {
        i += e;
        if (i < s_.size() && is_entry_start(s_[i])) return i;
      } else {
        ++i;
      }
    }
    return s_.size();
  }

  std::optional<SyntaxError> comment() {
    std::size_t p = pos_;
    int hashes = 0;
    while (p < s_.size() && s_[p] == '#' && hashes < 3) ++p, ++hashes;
    if (const std::size_t e = eol_at(p)) {
      pos_ = p + e;
      return std::nullopt;
    }
    if (at_end(p)) {
      pos_ = p;
      return std::nullopt;
    }
    if (s_[p] != ' ') return SyntaxError{p, "expected a space after the comment sign"};
    while (p < s_.size() && eol_at(p) == 0) ++p;
    pos_ = p + eol_at(p);
    return std::nullopt;
  }

  // After `p`: spaces then something that continues a value on a new line. A placeable may
  // continue a value even without indentation; text needs at least one space of it.
  [[nodiscard]] bool is_value_continuation(std::size_t p) const {
    const std::size_t q = skip_spaces(p);
    if (at_end(q)) return false;
    if (s_[q] == '{') return true;
    if (q == p) return false;
    const char c = s_[q];
    return c != '}' && c != '.' && c != '[' && c != '*';
  }

  // Line ends and blank lines from `p`; sets `after` to the start of the first line with
  // content and returns the number of line ends passed.
  std::size_t peek_blank_block(std::size_t p, std::size_t& after) const {
    std::size_t lines = 0;
    for (;;) {
      const std::size_t q = skip_spaces(p);
      if (const std::size_t e = eol_at(q)) {
        p = q + e;
        ++lines;
      } else {
        after = p;
        return lines;
      }
    }
  }

  std::optional<SyntaxError> message(std::string& key, Pattern& value) {
    const std::size_t id_start = pos_;
    while (pos_ < s_.size() && is_id_char(s_[pos_])) ++pos_;
    std::string id(s_.substr(id_start, pos_ - id_start));
    pos_ = skip_spaces(pos_);
    if (at_end(pos_) || s_[pos_] != '=') return SyntaxError{pos_, "expected \"=\" after the key " + id};
    ++pos_;

    std::vector<RawElement> raw;
    std::size_t common_indent = std::numeric_limits<std::size_t>::max();
    const std::size_t after_eq = skip_spaces(pos_);
    if (!at_end(after_eq) && eol_at(after_eq) == 0) {
      pos_ = after_eq;
    } else {
      std::size_t line = after_eq;
      if (eol_at(after_eq) != 0) peek_blank_block(after_eq, line);
      if (at_end(after_eq) || !is_value_continuation(line))
        return SyntaxError{pos_, "the message " + id + " has no value"};
      pos_ = skip_spaces(line);
      common_indent = pos_ - line;
      raw.push_back({RawElement::Indent, std::string(common_indent, ' ')});
    }
    if (auto err = pattern(raw, common_indent)) return err;

    // Attributes follow on later lines and start with a dot; our catalogues have none.
    std::size_t next = pos_;
    for (;;) {
      const std::size_t q = skip_spaces(next);
      if (const std::size_t e = eol_at(q)) {
        next = q + e;
      } else {
        if (!at_end(q) && s_[q] == '.') return SyntaxError{q, "attributes are not used in the catalogues"};
        break;
      }
    }
    if (const std::size_t e = eol_at(pos_)) {
      pos_ += e;
    } else if (!at_end(pos_)) {
      return SyntaxError{pos_, "expected the end of the line"};
    }
    key = std::move(id);
    value = dedent(std::move(raw), common_indent);
    return std::nullopt;
  }

  std::optional<SyntaxError> pattern(std::vector<RawElement>& raw, std::size_t& common_indent) {
    while (!at_end(pos_)) {
      if (eol_at(pos_) != 0) {
        std::size_t line = pos_;
        const std::size_t breaks = peek_blank_block(pos_, line);
        if (!is_value_continuation(line)) return std::nullopt;
        pos_ = skip_spaces(line);
        const std::size_t indent = pos_ - line;
        common_indent = std::min(common_indent, indent);
        raw.push_back({RawElement::Indent, std::string(breaks, '\n') + std::string(indent, ' ')});
        continue;
      }
      const char c = s_[pos_];
      if (c == '{') {
        if (auto err = placeable(raw)) return err;
        continue;
      }
      if (c == '}') return SyntaxError{pos_, "unbalanced closing brace"};
      const std::size_t start = pos_;
      while (!at_end(pos_) && s_[pos_] != '{' && s_[pos_] != '}' && eol_at(pos_) == 0) ++pos_;
      raw.push_back({RawElement::Text, std::string(s_.substr(start, pos_ - start))});
    }
    return std::nullopt;
  }

  // Blank space inside braces may span lines, as in Fluent.
  [[nodiscard]] std::size_t skip_blank(std::size_t p) const {
    for (;;) {
      if (p < s_.size() && s_[p] == ' ') {
        ++p;
      } else if (const std::size_t e = eol_at(p)) {
        p += e;
      } else {
        return p;
      }
    }
  }

  std::optional<SyntaxError> placeable(std::vector<RawElement>& raw) {
    std::size_t p = skip_blank(pos_ + 1);
    if (at_end(p) || s_[p] != '$')
      return SyntaxError{p, "only { $variable } placeables are used in the catalogues"};
    ++p;
    const std::size_t name_start = p;
    if (at_end(p) || !is_id_start(s_[p])) return SyntaxError{p, "expected a variable name after $"};
    while (p < s_.size() && is_id_char(s_[p])) ++p;
    std::string name(s_.substr(name_start, p - name_start));
    p = skip_blank(p);
    if (at_end(p) || s_[p] != '}') return SyntaxError{p, "expected \"}\" after the variable $" + name};
    pos_ = p + 1;
    raw.push_back({RawElement::Variable, std::move(name)});
    return std::nullopt;
  }

  static Pattern dedent(std::vector<RawElement> raw, std::size_t common_indent) {
    Pattern out;
    for (auto& e : raw) {
      if (e.kind == RawElement::Variable) {
        out.elements.push_back({true, std::move(e.text)});
        continue;
      }
      if (e.kind == RawElement::Indent) {
        e.text.resize(e.text.size() - std::min(common_indent, e.text.size()));
        if (e.text.empty()) continue;
      }
      if (!out.elements.empty() && !out.elements.back().is_variable) {
        out.elements.back().text += e.text;
      } else {
        out.elements.push_back({false, std::move(e.text)});
      }
    }
    if (!out.elements.empty() && !out.elements.back().is_variable) {
      std::string& t = out.elements.back().text;
      const std::size_t keep = t.find_last_not_of(" \n\r");
      t.resize(keep == std::string::npos ? 0 : keep + 1);
      if (t.empty()) out.elements.pop_back();
    }
    return out;
  }
};

Catalogue Catalogue::parse(std::string_view text) { return CatalogueParser(text).run(); }

const Pattern* Catalogue::find(std::string_view key) const {
  const auto it = messages_.find(key);
  return it == messages_.end() ? nullptr : &it->second;
}

std::vector<std::string> Pattern::variables() const {
  std::vector<std::string> names;
  for (const auto& e : elements)
    if (e.is_variable && std::find(names.begin(), names.end(), e.text) == names.end())
      names.push_back(e.text);
  return names;
}

std::string format_value(const base::ArgValue& value) {
  if (const auto* s = std::get_if<std::string>(&value)) return *s;
  if (const auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
  // A message argument is translated by the caller, in the language of the message that holds
  // it; one that reaches here unresolved shows its key.
  if (const auto* n = std::get_if<base::NestedError>(&value)) return n->error ? n->error->key : std::string();
  const double d = std::get<double>(value);
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-∞" : "∞";
  // Whole numbers that fit are written without a decimal part.
  if (d == std::trunc(d) && std::fabs(d) < 9.0e15) return std::to_string(static_cast<std::int64_t>(d));
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

std::string format_pattern(const Pattern& pattern, const base::Args& args, std::vector<std::string>& errors) {
  std::string out;
  for (const auto& e : pattern.elements) {
    if (!e.is_variable) {
      out += e.text;
      continue;
    }
    const base::Arg* found = nullptr;
    for (const auto& a : args)
      if (a.name == e.text) found = &a;
    if (found) {
      out += format_value(found->value);
    } else {
      errors.push_back("Unknown variable: $" + e.text);
      out += "{$" + e.text + "}";
    }
  }
  return out;
}

}  // namespace orvix::launcher::locale
