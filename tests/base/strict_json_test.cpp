/*
 * Pins down the JSON reader, the helpers that take typed values out of a parsed tree, and the
 * compact object writer. Text goes through parse to a Value tree or to an error with a kind and a
 * position. record_fields then lines members up with a field list, while the document functions
 * return their errors as one finished string. The writer's output is fed back through parse to
 * show that escaping loses nothing. Error texts and columns are compared literally, so a change of
 * wording or of the stopping place fails here.
 */
#include "src/base/strict_json.hpp"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <limits>

namespace orvix::launcher::base::json {
namespace {

TEST(StrictJsonTest, StringsAndEscapes) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // Both halves of a surrogate pair must join into one code point: D83D and DE00 give 0x10000 +
  // (0x3D << 10) + 0x200 = U+1F600. Hex digits are read in either case, and `\/` decodes to a
  // plain slash.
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
  // Lines and columns start at 1, and the place depends on the fault. `[1,]` points at the
  // unexpected bracket in column 4, `"\x"` at column 4 just past the bad letter, and `tru` at the
  // start of the word. `1e999` is placed after its five characters, and invalid UTF-8 at the start
  // of the text although the bad byte comes second. Of 200 opening brackets, the 129th is the one
  // reported.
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
      {std::string(200, '['), "recursion limit exceeded", {1, 129}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    auto v = parse(c.text);
    ASSERT_FALSE(v.has_value());
    EXPECT_EQ(v.error().kind, c.kind);
    EXPECT_EQ(v.error().position, c.at);
  }
  // The description names the record and the place, never the input.
  auto v = parse("[\"secret-token\" x]");
  ASSERT_FALSE(v.has_value());
  // Column 17 is the `x`: the bracket takes column 1, the quoted string 2 to 15 and the space 16.
  EXPECT_EQ(v.error().describe("struct R"), "struct R: expected `,` or `]` at line 1 column 17");
}

TEST(StrictJsonTest, NumbersKeepTheirExactRange) {
  auto one = [](const std::string& text) { return parse(text).value(); };
  EXPECT_EQ(one("9223372036854775807").as_int64(), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(one("-9223372036854775808").as_int64(), std::numeric_limits<std::int64_t>::min());
  // One below the smallest signed value yields no value instead of wrapping or clamping.
  EXPECT_EQ(one("-9223372036854775809").as_int64(), std::nullopt);
  EXPECT_EQ(one("18446744073709551615").as_uint64(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(one("18446744073709551616").kind, Kind::Float);  // beyond 64 bits
  EXPECT_EQ(one("-0").as_uint64(), 0u);
  EXPECT_EQ(one("1.5e2").kind, Kind::Float);
  EXPECT_DOUBLE_EQ(one("1.5e2").number, 150.0);
  // The form of the number decides, not its value: `1e2` equals 100 and would fit, yet an exponent
  // is not accepted for an integer.
  EXPECT_FALSE(read_i32(one("1e2")).has_value());
  EXPECT_FALSE(read_i32(one("-2147483649")).has_value());
  EXPECT_EQ(read_i32(one("-2147483648")).value(), std::numeric_limits<std::int32_t>::min());
}

// Repeats are kept by default, both `x` members staying in the tree, and are refused only when the
// option asks for it. The fault is placed at the opening quote of the second `"x"`, column 13, so
// nested objects are checked too.
TEST(StrictJsonTest, RepeatedMembers) {
  const std::string text = R"({"a":{"x":1,"x":2},"b":1})";
  auto kept = parse(text);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->members[0].value.members.size(), 2u);
  auto refused = parse(text, {.refuse_duplicate_members = true});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, "duplicate member");
  EXPECT_EQ(refused.error().position, (Position{1, 13}));
}

TEST(StrictJsonTest, RecordFieldsObjectOrArray) {
  // The second value in `b` marks a member that may be absent from an object; `a` and `c` have to
  // be there.
  constexpr std::array<FieldSpec, 3> fields{{{"a"}, {"b", true}, {"c"}}};
  // The pointers point into the parsed values, which must outlive them.
  std::deque<Value> parsed;
  // Adding to the end of a deque leaves its earlier elements where they are, so pointers from a
  // previous call stay valid when the next text is parsed. A vector could move them on growth.
  auto fields_of = [&](const std::string& text) { return record_fields(parsed.emplace_back(parse(text).value()), fields); };
  // Results follow the order of the field list, not of the text. The unknown `z` is skipped whole,
  // so the `a` inside it does not count as a repeat of the outer one.
  auto object = fields_of(R"({"c":3,"z":[1,{"a":9}],"a":1})");
  ASSERT_TRUE(object.has_value());
  EXPECT_EQ((*object)[0]->magnitude, 1u);
  EXPECT_EQ((*object)[1], nullptr);
  EXPECT_EQ((*object)[2]->magnitude, 3u);
  auto array = fields_of("[1,null,3]");
  ASSERT_TRUE(array.has_value());
  EXPECT_EQ((*array)[1]->kind, Kind::Null);
  // An array is matched by position, so even the optional `b` needs its slot, for which null will
  // do. Two elements could not tell which field was left out.
  EXPECT_EQ(fields_of("[1,3]").error().kind, "invalid length 2, expected 3 elements");
  EXPECT_EQ(fields_of(R"({"a":1})").error().kind, "missing field `c`");
  EXPECT_EQ(fields_of(R"({"a":1,"c":2,"a":1})").error().kind, "duplicate field `a`");
  EXPECT_EQ(fields_of("\"x\"").error().kind, "invalid type, expected an object or an array");
}

// Fetched documents and package records: a repeated member is refused at any depth, and every
// fault is one text with its place that does not quote the input.
TEST(StrictJsonTest, DocumentsRefuseRepeatedKeysAtAnyDepthAndTrailingText) {
  struct Case {
    const char* text;
    bool ok;
    const char* error_part;
  } cases[] = {
      {R"({"a":1,"b":2})", true, ""},
      {R"({"a":1,"a":2})", false, "duplicate field `a`"},
      {R"({"x":[{"k":1},{"k":2}]})", true, ""},
      {R"({"x":[{"k":1,"k":1}]})", false, "duplicate field `k`"},
      {R"({"x":{"a":{}},"y":{"a":{}}})", true, ""},
      {"{\"a\":1}  \n\t", true, ""},
      {R"({"a":1} x)", false, "trailing characters"},
      {R"({"a":1}{})", false, "trailing characters"},
      {"", false, "EOF while parsing a value"},
      {R"({"a":)", false, "EOF while parsing a value"},
      {R"({"secret-token\u0000":1,"secret-token\u0000":2})", false, "duplicate member"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = document::parse(c.text);
    ASSERT_EQ(r.has_value(), c.ok);
    if (!c.ok) {
      // Only a part of the text is compared, because the full error also carries the line and
      // column.
      EXPECT_NE(r.error().find(c.error_part), std::string::npos) << r.error();
      // The key with an escaped NUL gets the general wording, whereas `a` and `k` are named. This
      // check fails if that key ever reaches the message.
      EXPECT_EQ(r.error().find("secret"), std::string::npos) << r.error();
    }
  }
  // A syntax error reads as the place and the reason.
  auto page = document::parse("<html>not json</html>");
  ASSERT_FALSE(page);
  EXPECT_EQ(page.error(), "parse error at line 1, column 1: expected value");
  auto repeated = document::parse("{\"a\":1,\n \"a\":2}");
  ASSERT_FALSE(repeated);
  EXPECT_EQ(repeated.error(), "parse error at line 2, column 2: duplicate field `a`");
  auto nested = document::parse(R"({"x":[1,{"k":[true,null]}],"y":"s"})");
  ASSERT_TRUE(nested);
  const Value* x = document::member(*nested, "x");
  // An absent member comes back as a null pointer, so each lookup is asserted before its items are
  // read.
  ASSERT_NE(x, nullptr);
  ASSERT_EQ(x->items.size(), 2u);
  const Value* k = document::member(x->items[1], "k");
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->items[0].kind, Kind::Bool);
  EXPECT_EQ(k->items[1].kind, Kind::Null);
  EXPECT_EQ(document::member(*nested, "y")->text.view(), "s");
  EXPECT_EQ(document::member(*nested, "z"), nullptr);
}

// The typed member reads and their texts, which the game panel shows inside a failure.
TEST(StrictJsonTest, DocumentMemberReadsNameTheMemberAndTheType) {
  auto doc = document::parse(
      R"({"s":"t","n":null,"i":-3,"u":7,"z":-0,"f":1.5,"b":true,"big":18446744073709551615})");
  ASSERT_TRUE(doc) << doc.error();
  EXPECT_EQ(document::required_string(*doc, "s").value(), "t");
  EXPECT_EQ(document::required_string(*doc, "q").error(), "missing field `q`");
  EXPECT_EQ(document::required_string(*doc, "i").error(),
            "invalid type: an integer, expected a string for field `i`");
  // For an optional string, null and an absent member mean the same. The integer read further down
  // treats them differently: absent gives no value, but null is a type error.
  EXPECT_EQ(document::optional_string(*doc, "n").value(), std::nullopt);
  EXPECT_EQ(document::optional_string(*doc, "q").value(), std::nullopt);
  EXPECT_EQ(document::optional_u64(*doc, "u").value(), 7u);
  EXPECT_EQ(document::optional_u64(*doc, "q").value(), std::nullopt);
  EXPECT_EQ(document::optional_u64(*doc, "big").value(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(document::optional_u64(*doc, "i").error(),
            "invalid type: an integer, expected an unsigned 64-bit integer for field `i`");
  // The raw as_uint64 read gives 0 for the same text, so the two reads must not be swapped for one
  // another.
  EXPECT_FALSE(document::optional_u64(*doc, "z"));  // "-0" is written signed
  EXPECT_EQ(document::optional_u64(*doc, "n").error(),
            "invalid type: null, expected an unsigned 64-bit integer for field `n`");
  EXPECT_EQ(document::optional_i64(*doc, "i").value(), -3);
  EXPECT_EQ(document::optional_i64(*doc, "f").error(),
            "invalid type: a floating-point number, expected a signed 64-bit integer for field `f`");
  // 18446744073709551615 is 2^64 - 1, which the unsigned read above returns exactly but which is
  // too large for a signed one.
  EXPECT_FALSE(document::optional_i64(*doc, "big"));
  EXPECT_EQ(document::optional_bool(*doc, "b").value(), true);
  EXPECT_EQ(document::optional_bool(*doc, "s").error(),
            "invalid type: a string, expected a boolean for field `s`");
  EXPECT_EQ(document::type_text(*doc), "an object");
}

TEST(StrictJsonTest, WriterEscapesAndRoundTrips) {
  CompactObjectWriter w;
  // The length of 7 covers five single bytes, the last being the control byte 1, and the two UTF-8
  // bytes of U+00E9.
  w.string_member("s", std::string("q\"\\\n\x01\u00e9", 7));
  write_player_id_field(w, -7);
  w.bool_member("b", false);
  orvix::SecretString text = w.finish();
  EXPECT_EQ(text.view(), R"({"s":"q\"\\\n\u0001)" "\u00e9" R"(","player_id":-7,"b":false})");
  auto v = parse(text.view());
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->members[0].value.text.view(), std::string("q\"\\\n\x01\u00e9", 7));
}

}  // namespace
}  // namespace orvix::launcher::base::json
