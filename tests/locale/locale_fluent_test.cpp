// The catalogue syntax: values over several lines, line ends, junk recovery, duplicates and the
// formatting of patterns.
#include "src/locale/locale_fluent.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvix::launcher::locale {
namespace {

// The text a pattern gives with every variable written as {$name}.
std::string render(const Pattern& p) {
  std::string out;
  // A variable element stores its name without the dollar sign, and any other element stores its
  // text as it is. Spacing inside a placeable is therefore not visible here: "{ $name }" and
  // "{$name}" both come out as "{$name}".
  for (const auto& e : p.elements) out += e.is_variable ? "{$" + e.text + "}" : e.text;
  return out;
}

TEST(CatalogueParse, ValuesFollowFluentLineAndIndentRules) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;  // value of key "a"
  };
  // In the indentation case the lines are indented by 4, 6 and 3 spaces. The smallest, 3, is taken
  // off each, which leaves 1, 3 and 0. A blank line gives an empty line whatever spaces it holds,
  // and blank lines after the last text are not part of the value.
  const std::vector<Case> cases = {
      {"one line", "a = Hello\n", "Hello"},
      {"no final line end", "a = Hello", "Hello"},
      {"spaces around =", "a   =    Hello  world  \n", "Hello  world"},
      {"continued inline value", "a = one\n    two\n", "one\ntwo"},
      {"value starting on the next line", "a =\n    one\n    two\n", "one\ntwo"},
      {"common indentation removed, extra kept", "a =\n    one\n      two\n   three\n", " one\n   two\nthree"},
      {"blank lines kept as paragraph breaks", "a =\n    one\n\n    two\n\n\n    three\n", "one\n\ntwo\n\n\nthree"},
      {"blank line holding spaces", "a =\n    one\n      \n    two\n", "one\n\ntwo"},
      {"trailing blank lines dropped", "a = one\n\n\n\nb = x\n", "one"},
      {"CRLF line ends", "a =\r\n    one\r\n\r\n    two\r\nb = x\r\n", "one\n\ntwo"},
      {"lone CR is text", "a = one\rtwo\n", "one\rtwo"},
      {"placeable", "a = Hi { $name }!\n", "Hi {$name}!"},
      {"placeable without inner spaces", "a = Hi {$name}!\n", "Hi {$name}!"},
      {"placeable across lines", "a = Hi {\n  $name\n}!\n", "Hi {$name}!"},
      {"placeable alone on an unindented line continues the value", "a = one\n{ $x }\n", "one\n{$x}"},
      {"dot, star and bracket end a value's lines", "a = one\n    [two]\n", "one"},
      {"ellipsis and other UTF-8", "a = Baixando… { $percent }%\n", "Baixando… {$percent}%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Catalogue cat = Catalogue::parse(c.text);
    const Pattern* a = cat.find("a");
    // The next check dereferences the pointer, so a missing key has to end the test here.
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(render(*a), c.expected);
    EXPECT_EQ(cat.duplicates().size(), 0u);
    // The bracket case leaves the stray line as junk; every other case is clean.
    if (std::string(c.name).starts_with("dot")) {
      EXPECT_EQ(cat.errors().size(), 1u);
    } else {
      EXPECT_EQ(cat.errors().size(), 0u) << (cat.errors().empty() ? "" : cat.errors()[0]);
    }
  }
}

TEST(CatalogueParse, CommentsAndGroupsAreNotEntries) {
  // One to three hashes start a comment, and a bare "#" is an empty one. None of them may be
  // reported as junk, whether before or after the entry.
  const Catalogue cat = Catalogue::parse("# c\n## Group\n### Resource\n#\n\na = 1\n# after\n");
  EXPECT_EQ(cat.keys(), std::vector<std::string>{"a"});
  EXPECT_TRUE(cat.errors().empty());
}

TEST(CatalogueParse, JunkInTheMiddleKeepsTheEntriesAroundIt) {
  struct Case {
    const char* name;
    std::string junk;
  };
  // An unsupported part drops its whole entry: with the attribute case "b = text" is lost too,
  // although its value alone would parse. The selector covers four lines and must still count as
  // one error, so recovery may not report again for each line it skips.
  const std::vector<Case> cases = {
      {"term", "-brand = Orvix\n"},
      {"term reference", "b = { -brand }\n"},
      {"string literal", "b = { \"text\" }\n"},
      {"number literal", "b = { 5 }\n"},
      {"message reference", "b = { other }\n"},
      {"function call", "b = { NUMBER($n) }\n"},
      {"selector", "b = { $n ->\n    [one] one\n   *[other] many\n}\n"},
      {"attribute", "b = text\n    .title = more\n"},
      {"attribute only", "b =\n    .title = more\n"},
      {"unclosed placeable", "b = { $n\n"},
      {"stray closing brace", "b = text }\n"},
      {"no value", "b =\n"},
      {"no equals sign", "b text\n"},
      {"indented entry (after a comment, else it continues a value)", "# note\n  b = text\n"},
      {"comment without space", "#comment\n"},
      {"four hashes", "#### c\n"},
      {"entry starting with a digit", "1b = text\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The junk stands between two good entries, and each piece ends with a line break so that "c"
    // starts a line. Finding "c" shows that parsing resumed at the right place, even after the
    // unclosed placeable, which runs on into that line.
    const Catalogue cat = Catalogue::parse("a = 1\n" + c.junk + "c = 3\n");
    EXPECT_EQ(cat.keys(), (std::vector<std::string>{"a", "c"}));
    // Exactly one error is needed before the first is indexed below.
    ASSERT_EQ(cat.errors().size(), 1u);
    EXPECT_TRUE(cat.errors()[0].starts_with("line ")) << cat.errors()[0];
    ASSERT_NE(cat.find("c"), nullptr);
    EXPECT_EQ(render(*cat.find("c")), "3");
  }
}

TEST(CatalogueParse, JunkEndsBeforeTheLineWhereTheErrorWasFound) {
  // The placeable runs into the next line, which starts an entry of its own.
  const Catalogue cat = Catalogue::parse("a = {\nb = fine\n");
  EXPECT_EQ(cat.keys(), std::vector<std::string>{"b"});
  ASSERT_EQ(cat.errors().size(), 1u);
  EXPECT_TRUE(cat.errors()[0].starts_with("line 2: ")) << cat.errors()[0];
}

TEST(CatalogueParse, DuplicatedKeyKeepsTheFirstDefinition) {
  const Catalogue cat = Catalogue::parse("a = first\nb = x\na = second\na = third\n");
  EXPECT_EQ(render(*cat.find("a")), "first");
  EXPECT_EQ(cat.keys(), (std::vector<std::string>{"a", "b"}));
  // Each repeated definition adds its key once, so the two later definitions of "a" give two
  // items. Duplicates are kept apart from the syntax errors, which stay empty.
  EXPECT_EQ(cat.duplicates(), (std::vector<std::string>{"a", "a"}));
  EXPECT_TRUE(cat.errors().empty());
}

TEST(FormatPattern, ArgumentsNumbersAndMissingVariables) {
  const Catalogue cat = Catalogue::parse("m = { $a } and { $b }\n");
  // The reference points into the catalogue, which has to live as long as the pattern is used.
  const Pattern& p = *cat.find("m");
  EXPECT_EQ(p.variables(), (std::vector<std::string>{"a", "b"}));
  struct Case {
    const char* name;
    base::Args args;
    std::string expected;
    std::size_t errors;
  };
  // Among arguments the last of one name wins: x is replaced by z in "z and y". This is the
  // opposite of duplicated keys in a catalogue, where the first definition stays.
  const std::vector<Case> cases = {
      {"texts", {{"a", std::string("x")}, {"b", std::string("y")}}, "x and y", 0},
      {"integers without grouping", {{"a", std::int64_t{1234567}}, {"b", std::int64_t{-5}}}, "1234567 and -5", 0},
      {"whole double without decimals", {{"a", 3.0}, {"b", 2.5}}, "3 and 2.5", 0},
      {"later duplicate wins", {{"a", std::string("x")}, {"b", std::string("y")}, {"a", std::string("z")}}, "z and y", 0},
      {"missing argument gives a placeholder", {{"a", std::string("x")}}, "x and {$b}", 1},
      {"no arguments", {}, "{$a} and {$b}", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new list for each case keeps the count to what this call reported. A missing variable adds
    // one error, and the text is still returned with its placeholder.
    std::vector<std::string> errors;
    const std::string out = format_pattern(p, c.args, errors);
    EXPECT_EQ(out, c.expected);
    EXPECT_EQ(errors.size(), c.errors);
    // U+2068 and U+2069 are the marks Fluent formatters can put around inserted values. They must
    // not appear in the output.
    EXPECT_EQ(out.find("\u2068"), std::string::npos);
    EXPECT_EQ(out.find("\u2069"), std::string::npos);
  }
}

}  // namespace
}  // namespace orvix::launcher::locale
