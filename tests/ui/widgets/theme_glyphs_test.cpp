// Every character that the interface draws outside ASCII exists in the face that draws it, so
// that no translation shows a box: the five Latin-script catalogues and the fixed signs in the
// theme's faces, the Japanese catalogue in the system CJK font.
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "src/locale/locale.hpp"
#include "build_paths.hpp"
#include "ci_gate.hpp"

namespace orvix::launcher {
namespace {

namespace fs = std::filesystem;
using locale::Language;

// The signs the screen draws as fixed texts: back, submit, minimise, close, password mask, and
// the typographic signs of the catalogues; and the language picker's native names.
constexpr std::string_view k_fixed_texts = "← → − × • … — · English Português (Brasil) Español Français Nederlands";
constexpr std::string_view k_fixed_japanese = "日本語";

const fs::path k_assets = orvix::testing::source_dir() / "assets";
constexpr const char* k_regular = "fonts/Montserrat/static/Montserrat-Regular.ttf";
constexpr const char* k_semibold = "fonts/Montserrat/static/Montserrat-SemiBold.ttf";
constexpr const char* k_bold = "fonts/Montserrat/static/Montserrat-Bold.ttf";
constexpr const char* k_display = "fonts/Poppins/Poppins-SemiBold.ttf";
constexpr const char* k_cjk_font = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// The code points above U+007F of a UTF-8 text.
void collect(std::string_view s, std::set<char32_t>& out) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : 4;
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (std::size_t k = 1; k < n && i + k < s.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    if (c > 0x7F) out.insert(c);
    i += n;
  }
}

// The non-ASCII characters of every message value of one catalogue (comments are never drawn).
std::set<char32_t> catalogue_characters(Language l) {
  const locale::Catalogue c =
      locale::Catalogue::parse(locale::embedded_catalogues()[static_cast<std::size_t>(l)]);
  std::set<char32_t> out;
  for (const auto& key : c.keys())
    for (const auto& e : c.find(key)->elements)
      if (!e.is_variable) collect(e.text, out);
  return out;
}

std::string hex(char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

class GlyphCoverage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(TTF_Init(), 0) << TTF_GetError(); }
  static void TearDownTestSuite() { TTF_Quit(); }

  // Every character must come from one of the faces, tried in order as the text renderer does.
  static void expect_covered(const std::vector<fs::path>& faces, const std::set<char32_t>& chars) {
    SCOPED_TRACE(faces.front().string());
    std::vector<TTF_Font*> fonts;
    for (const auto& face : faces) {
      fonts.push_back(TTF_OpenFont(face.c_str(), 16));
      ASSERT_NE(fonts.back(), nullptr) << TTF_GetError() << " (run scripts/setup for the theme fonts)";
    }
    for (const char32_t c : chars) {
      bool found = false;
      for (TTF_Font* f : fonts) found = found || TTF_GlyphIsProvided32(f, static_cast<Uint32>(c));
      EXPECT_TRUE(found) << hex(c);
    }
    for (TTF_Font* f : fonts) TTF_CloseFont(f);
  }
};

TEST_F(GlyphCoverage, LatinCataloguesAndFixedSignsInTheThemeFaces) {
  std::set<char32_t> latin;
  for (const Language l : locale::k_languages)
    if (l != Language::Japanese) latin.merge(catalogue_characters(l));
  // Dutch ij is written as two letters: the display face has no U+0133.
  EXPECT_FALSE(latin.contains(U'\u0133'));
  EXPECT_FALSE(latin.contains(U'\u0132'));
  std::set<char32_t> with_signs = latin;
  collect(k_fixed_texts, with_signs);
  for (const char* face : {k_regular, k_semibold, k_bold}) expect_covered({k_assets / face}, with_signs);

  // The display face draws button labels and the e-mail form's "→", which it lacks: Montserrat
  // SemiBold stands in for the glyphs it does not have.
  std::set<char32_t> display = latin;
  collect("→", display);
  expect_covered({k_assets / k_display, k_assets / k_semibold}, display);
}

TEST_F(GlyphCoverage, JapaneseCatalogueInTheCjkFont) {
  if (!fs::exists(k_cjk_font)) ORVIX_SKIP_FOR_MISSING("fonts-noto-cjk is not installed");
  std::set<char32_t> chars = catalogue_characters(Language::Japanese);
  collect(k_fixed_texts, chars);
  collect(k_fixed_japanese, chars);
  expect_covered({k_cjk_font}, chars);
}

}  // namespace
}  // namespace orvix::launcher
