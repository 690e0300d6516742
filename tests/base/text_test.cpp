/*
 * Checks the repair of invalid UTF-8, its validity test and the trimming of Unicode white space,
 * using literal byte strings so that the result does not depend on the source encoding.
 */
#include "src/base/text.hpp"

#include <gtest/gtest.h>

namespace orvix::launcher::base {
namespace {

TEST(Text, LossyConversionReplacesEachMaximalInvalidSequenceOnce) {
  struct Case {
    std::string_view input;
    std::string_view expected;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xFFz", "a\xEF\xBF\xBDz"},
      // A truncated three-byte sequence is one replacement, not two.
      {"a\xE2\x82z", "a\xEF\xBF\xBDz"},
      // Overlong and surrogate encodings are invalid byte by byte.
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"end\xF0\x9F\x98", "end\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.input)));
    EXPECT_EQ(to_utf8_lossy(c.input), c.expected);
    // Valid text passes through conversion unchanged and invalid text never does, so comparing
    // input with expected output also gives the right answer for the validity check.
    EXPECT_EQ(is_valid_utf8(c.input), c.input == c.expected);
  }
}

TEST(Text, TrimRemovesUnicodeWhiteSpaceAtBothEnds) {
  EXPECT_EQ(trim_white_space(" \t0.1.11\n"), "0.1.11");
  // U+00A0 and U+3000 take two and three bytes and are removed whole; the inner space stays.
  EXPECT_EQ(trim_white_space("\xC2\xA0x y\xE3\x80\x80"), "x y");
  EXPECT_EQ(trim_white_space(" \n "), "");
  EXPECT_EQ(trim_white_space("\xC3\xA9"), "\xC3\xA9");
}

}  // namespace
}  // namespace orvix::launcher::base
