/*
 * Exercises the core JSON reader and writer: parse turns text into a Value tree or an error with
 * its place, typed reads take integers out of it, and record_fields matches members to a field
 * list. The last test sends the writer's output back through parse. Many cases match those in
 * tests/base/strict_json_test.cpp, but nesting is cut off earlier here, so the two sets of
 * expectations cannot simply be copied over each other.
 */
#include "src/core/strict_json.hpp"

#include <gtest/gtest.h>

#include <array>
#include <limits>

namespace orvix::launcher::core::json {
namespace {

TEST(StrictJsonTest, StringsAndEscapes) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // Each text is decoded to UTF-8, whether a character is escaped or written raw. The last two
  // escapes form one surrogate pair and must come out as a single character, not as two.
  const std::vector<Case> cases = {
      {R"("plain")", "plain"},
      {R"("q\"b\\s\/n\nt\tr\rb\bf\f")", "q\"b\\s/n\nt\tr\rb\bf\f"},
      {R"("\u00e9\u65E5")", "\u00e9\u65e5"},
      {R"("\ud83d\ude00")", "\U0001F600"},
      {"\"\u00e9 raw UTF-8\"", "\u00e9 raw UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = parse(c.text);
    ASSERT_TRUE(v.has_value()) << v.error().kind;
    EXPECT_EQ(v->kind, Kind::String);
    EXPECT_EQ(v->text, c.expected);
  }
}

TEST(StrictJsonTest, RefusedTextsNameTheFaultAndWhere) {
  struct Case {
    std::string text;
    std::string kind;
    Position at;
  };
  const std::vector<Case> cases = {
      {"", "EOF while parsing a value", {1, 1}},
      {"  \n  ", "EOF while parsing a value", {2, 3}},
      {"[1,]", "expected value", {1, 4}},
      {"{\"a\":1,}", "key must be a string", {1, 8}},
      {"{\"a\" 1}", "expected `:`", {1, 6}},
      {"[1 2]", "expected `,` or `]`", {1, 4}},
      {"\"a\nb\"", "control character in string", {1, 3}},
      {R"("\x")", "invalid escape", {1, 4}},
      {R"("\ud83d")", "lone leading surrogate", {1, 8}},
      {R"("\ude00")", "lone trailing surrogate", {1, 8}},
      {"01", "invalid number", {1, 2}},
      {"-", "invalid number", {1, 2}},
      {"1.", "invalid number", {1, 3}},
      {"1e", "invalid number", {1, 3}},
      {"1e999", "number out of range", {1, 6}},
      {"tru", "expected value", {1, 1}},
      {"{} {}", "trailing characters", {1, 4}},
      {"\"\xc0\xaf\"", "input is not UTF-8", {1, 1}},
      {std::string(100, '['), "recursion limit exceeded", {1, 65}},
  };
  for (const auto& c : cases) {
    // The nesting case is 100 characters long, so the trace shows only the beginning of each text.
    SCOPED_TRACE(c.text.substr(0, 20));
    auto v = parse(c.text);
    ASSERT_FALSE(v.has_value());
    EXPECT_EQ(v.error().kind, c.kind);
    EXPECT_EQ(v.error().position, c.at);
  }
  // The description names the record and the place, never the input.
  auto v = parse("[\"secret-token\" x]");
  ASSERT_FALSE(v.has_value());
  EXPECT_EQ(v.error().describe("struct R"), "struct R: expected `,` or `]` at line 1 column 17");
}

TEST(StrictJsonTest, NumbersKeepTheirExactRange) {
  auto one = [](const std::string& text) { return parse(text).value(); };
  EXPECT_EQ(one("9223372036854775807").as_int64(), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(one("-9223372036854775808").as_int64(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(one("-9223372036854775809").as_int64(), std::nullopt);
  EXPECT_EQ(one("18446744073709551615").as_uint64(), std::numeric_limits<std::uint64_t>::max());
  // This is 2^64, one more than the largest unsigned value. It is still accepted, but as a
  // floating-point number, so callers that need an integer have to check the kind.
  EXPECT_EQ(one("18446744073709551616").kind, Kind::Float);  // beyond 64 bits
  EXPECT_EQ(one("-0").as_uint64(), 0u);
  EXPECT_EQ(one("1.5e2").kind, Kind::Float);
  EXPECT_DOUBLE_EQ(one("1.5e2").number, 150.0);
  EXPECT_FALSE(read_i32(one("1e2")).has_value());
  // The value is one below the 32-bit minimum and must be refused, not cut down to 32 bits; the
  // next line shows that the minimum itself is accepted.
  EXPECT_FALSE(read_i32(one("-2147483649")).has_value());
  EXPECT_EQ(read_i32(one("-2147483648")).value(), std::numeric_limits<std::int32_t>::min());
}

TEST(StrictJsonTest, RepeatedMembers) {
  const std::string text = R"({"a":{"x":1,"x":2},"b":1})";
  auto kept = parse(text);
  ASSERT_TRUE(kept.has_value());
  // Without the option the parser keeps both `x` members, leaving it to the caller to decide about
  // repeats.
  EXPECT_EQ(kept->members[0].value.members.size(), 2u);
  auto refused = parse(text, {.refuse_duplicate_members = true});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, "duplicate member");
  // Column 13 is where the second `"x"` begins, after `{"a":{"x":1,` has taken twelve columns.
  EXPECT_EQ(refused.error().position, (Position{1, 13}));
}

TEST(StrictJsonTest, RecordFieldsObjectOrArray) {
  constexpr std::array<FieldSpec, 3> fields{{{"a"}, {"b", true}, {"c"}}};
  auto fields_of = [&](const std::string& text) { return record_fields(parse(text).value(), fields); };
  auto object = fields_of(R"({"c":3,"z":[1,{"a":9}],"a":1})");
  ASSERT_TRUE(object.has_value());
  EXPECT_EQ((*object)[0]->magnitude, 1u);
  EXPECT_EQ((*object)[1], nullptr);
  EXPECT_EQ((*object)[2]->magnitude, 3u);
  auto array = fields_of("[1,null,3]");
  ASSERT_TRUE(array.has_value());
  EXPECT_EQ((*array)[1]->kind, Kind::Null);
  // The array form has no names to match, so the count must equal the field list, even though `b`
  // may be left out of an object.
  EXPECT_EQ(fields_of("[1,3]").error().kind, "invalid length 2, expected 3 elements");
  EXPECT_EQ(fields_of(R"({"a":1})").error().kind, "missing field `c`");
  EXPECT_EQ(fields_of(R"({"a":1,"c":2,"a":1})").error().kind, "duplicate field `a`");
  EXPECT_EQ(fields_of("\"x\"").error().kind, "invalid type, expected an object or an array");
}

TEST(StrictJsonTest, WriterEscapesAndRoundTrips) {
  CompactObjectWriter w;
  // The explicit length counts bytes, not characters: U+00E9 takes two, which makes seven in all.
  w.string_member("s", std::string("q\"\\\n\x01\u00e9", 7));
  write_player_id_field(w, -7);
  w.bool_member("b", false);
  orvix::SecretString text = w.finish();
  EXPECT_EQ(text.view(), R"({"s":"q\"\\\n\u0001)" "\u00e9" R"(","player_id":-7,"b":false})");
  auto v = parse(text.view());
  ASSERT_TRUE(v.has_value());
  // Reading the text back must give the same seven bytes, which shows that the escapes written
  // above are ones the parser undoes.
  EXPECT_EQ(v->members[0].value.text.view(), std::string("q\"\\\n\x01\u00e9", 7));
}

}  // namespace
}  // namespace orvix::launcher::core::json
