// The message catalogues' syntax: a parser for the small part of Fluent our catalogues use, and
// the formatter of its patterns. Does not know languages, fallbacks or logging (see locale.hpp).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "src/base/result.hpp"

namespace orvix::launcher::locale {

/// One piece of a message value: literal text, or a `{ $name }` placeable naming a variable.
struct PatternElement {
  bool is_variable = false;
  /// The literal text, or the variable's name without the dollar sign.
  std::string text;
  friend bool operator==(const PatternElement&, const PatternElement&) = default;
};

/// A message's value after indentation and trailing white space are removed.
struct Pattern {
  std::vector<PatternElement> elements;
  /// The names of the variables the pattern uses, in order of first use.
  [[nodiscard]] std::vector<std::string> variables() const;
};

/// One catalogue text, parsed. Parsing never fails: a syntax error turns the lines of that entry
/// into junk (reported in `errors`) and parsing resumes at the next line that can start an entry,
/// as Fluent does. Anything our catalogues do not use (terms, attributes, selectors, functions,
/// literals, message references) counts as a syntax error, so a translator's slip is reported.
class Catalogue {
 public:
  /// Parses `text`; LF and CRLF line ends are both accepted.
  static Catalogue parse(std::string_view text);

  /// The value of message `key`, or null when the catalogue has no such message.
  [[nodiscard]] const Pattern* find(std::string_view key) const;
  /// The message keys in file order (first definitions only).
  [[nodiscard]] const std::vector<std::string>& keys() const { return keys_; }
  /// One text per junk entry: the line it starts on and what was wrong.
  [[nodiscard]] const std::vector<std::string>& errors() const { return errors_; }
  /// The keys defined more than once; the first definition is the one kept.
  [[nodiscard]] const std::vector<std::string>& duplicates() const { return duplicates_; }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, Pattern, Hash, std::equal_to<>> messages_;
  std::vector<std::string> keys_;
  std::vector<std::string> errors_;
  std::vector<std::string> duplicates_;

  friend class CatalogueParser;
};

/// Writes a pattern with its arguments. A variable that `args` lacks is written as "{$name}" and
/// reported in `errors`; when a name occurs twice in `args` the later value wins. Numbers are
/// written plainly: integers without a decimal part, no digit grouping.
std::string format_pattern(const Pattern& pattern, const base::Args& args, std::vector<std::string>& errors);

/// The text of one argument value, as `format_pattern` writes it.
std::string format_value(const base::ArgValue& value);

}  // namespace orvix::launcher::locale
