// The sign-in forms' pure rules: code characters, the loading dots' steps, the padded public id,
// the legal texts' language codes and the dialog scrollbars' thumb geometry.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "src/ui/signin/account_panel.hpp"
#include "src/ui/signin/code_entry.hpp"
#include "src/ui/screen/dialog_scroll.hpp"
#include "src/ui/signin/submit_button.hpp"
#include "src/ui/signin/terms_dialog.hpp"

namespace orvix::launcher::ui::signin {
namespace {

TEST(CodeChars, KeepsAsciiLettersAndDigitsInUpperCase) {
  struct Case {
    std::string input;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"12ab-34", "12AB34"}, {"a", "A"},           {"Z", "Z"},           {" 7 ", "7"},
      {"é", std::nullopt},   {"-- !", std::nullopt}, {"", std::nullopt}, {"x\xC3\xA9y9", "XY9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto out = filter_code_chars(c.input);
    ASSERT_EQ(out.has_value(), c.expected.has_value());
    if (out) {
      EXPECT_EQ(out->view(), *c.expected);
    }
  }
}

TEST(LoadingDots, StepEveryThreeTenthsDroppingTheRemainder) {
  LoadingAnimation animation;
  EXPECT_FALSE(animation.advance(0.29F));
  EXPECT_EQ(animation.dots, 0);
  EXPECT_TRUE(animation.advance(0.02F));
  EXPECT_EQ(animation.dots, 1);
  EXPECT_EQ(animation.timer, 0.0F);
  // A long frame takes one step only.
  EXPECT_TRUE(animation.advance(1.0F));
  EXPECT_EQ(animation.dots, 2);
  EXPECT_TRUE(animation.advance(0.3F));
  EXPECT_EQ(animation.dots, 0);
  EXPECT_FALSE(animation.reset());
  animation.advance(0.1F);
  EXPECT_TRUE(animation.reset());
}

TEST(PublicId, PaddedToSixDigits) {
  EXPECT_EQ(padded_public_id(42), "000042");
  EXPECT_EQ(padded_public_id(4217), "004217");
  EXPECT_EQ(padded_public_id(0), "000000");
  EXPECT_EQ(padded_public_id(1234567), "1234567");
}

TEST(LegalLanguage, CodesAreLowerCase) {
  const std::pair<locale::Language, const char*> cases[] = {
      {locale::Language::English, "en"}, {locale::Language::PortugueseBr, "pt-br"},
      {locale::Language::Spanish, "es"}, {locale::Language::French, "fr"},
      {locale::Language::Dutch, "nl"},   {locale::Language::Japanese, "ja"},
  };
  for (const auto& [language, code] : cases) EXPECT_EQ(legal_language_code(language), code);
}

TEST(ThumbGeometry, FollowsViewportContentAndOffset) {
  struct Case {
    float viewport, content, offset;
    ui::screen::ThumbGeometry expected;
  };
  const Case cases[] = {
      {400, 300, 0, {100, 0}},      // fits: the thumb fills the track
      {400, 0, 50, {100, 0}},       // nothing laid out yet
      {400, 800, 0, {50, 0}},       // half the content visible, at the top
      {400, 800, 400, {50, 50}},    // at the end
      {400, 800, 200, {50, 25}},    // half way
      {100, 10000, 0, {10, 0}},     // never below 10 %
      {100, 10000, 9900, {10, 90}}, // the shortest thumb at the end
      {400, 800, 9999, {50, 50}},   // past the end reads as the end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.viewport << " " << c.content << " " << c.offset);
    const auto g = ui::screen::thumb_geometry(c.viewport, c.content, c.offset);
    EXPECT_FLOAT_EQ(g.height_percent, c.expected.height_percent);
    EXPECT_FLOAT_EQ(g.top_percent, c.expected.top_percent);
  }
}

}  // namespace
}  // namespace orvix::launcher::ui::signin
