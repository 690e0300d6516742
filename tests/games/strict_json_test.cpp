/*
 * Checks that parse_strict gives either a parsed value or an error text, first over a table of
 * accepted and refused inputs, then on the exact start of a syntax error and on a nested value
 * dumped back unchanged.
 */
#include "src/games/strict_json.hpp"

#include <gtest/gtest.h>

namespace orvix::launcher::games::json {
namespace {

TEST(StrictJson, RefusesRepeatedKeysAtAnyDepthAndTrailingText) {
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
      {R"({"a":1} x)", false, ""},
      {R"({"a":1}{})", false, ""},
      {"", false, ""},
      {R"({"a":)", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = parse_strict(c.text);
    ASSERT_EQ(r.has_value(), c.ok);
    // An empty error_part is found in any text, so those rows ask for a refusal but not for its
    // wording.
    if (!c.ok) {
      EXPECT_NE(r.error().find(c.error_part), std::string::npos) << r.error();
    }
  }
  // A syntax error reads as the place and the reason, without the library's internal tag.
  auto page = parse_strict("<html>not json</html>");
  ASSERT_FALSE(page);
  EXPECT_TRUE(page.error().starts_with("parse error at line 1, column 1: ")) << page.error();
  auto nested = parse_strict(R"({"x":[1,{"k":[true,null]}],"y":"s"})");
  ASSERT_TRUE(nested);
  // The keys already stand in alphabetical order, so the dump matches even if the object sorts
  // them.
  EXPECT_EQ(nested->dump(), R"({"x":[1,{"k":[true,null]}],"y":"s"})");
}

}  // namespace
}  // namespace orvix::launcher::games::json
