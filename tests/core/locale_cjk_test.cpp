// The CJK font search: the candidate order over WINDIR and the walk that skips unreadable files
// and refused fonts.
#include "src/core/locale_cjk.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "orvix/engine/log.hpp"
#include "tests/core/locale_test_env.hpp"

namespace orvix::launcher::core {
namespace {

namespace fs = std::filesystem;

// Five fixed paths are offered in every case, and a usable WINDIR puts three more in front, giving
// eight. A value that is not UTF-8 counts as if the variable were unset.
TEST(CjkFontCandidates, WindowsFacesComeFirstOnlyWithAValidWindir) {
  struct Case {
    const char* name;
    std::optional<std::string> windir;
    std::vector<fs::path> first;
    std::size_t count;
  };
  const std::vector<Case> cases = {
      {"no WINDIR", std::nullopt, {"/System/Library/Fonts/ヒラギノ角ゴシック W3.ttc"}, 5},
      {"WINDIR not UTF-8", "C:\\Win\xff", {"/System/Library/Fonts/ヒラギノ角ゴシック W3.ttc"}, 5},
      {"WINDIR set", "/win",
       {"/win/Fonts/YuGothM.ttc", "/win/Fonts/YuGothR.ttc", "/win/Fonts/msgothic.ttc",
        "/System/Library/Fonts/ヒラギノ角ゴシック W3.ttc"},
       8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScopedEnv windir("WINDIR", c.windir);
    const auto candidates = cjk_font_candidates();
    ASSERT_EQ(candidates.size(), c.count);
    // This form of std::equal reads as many candidates as `first` holds, so the size has to be
    // asserted beforehand.
    EXPECT_TRUE(std::equal(c.first.begin(), c.first.end(), candidates.begin()));
    EXPECT_EQ(candidates.back(), "/usr/share/fonts/google-noto-cjk/NotoSansCJK-Regular.ttc");
  }
}

TEST(CjkFontSearch, SkipsUnreadableAndRefusedCandidates) {
  testing::TempConfigHome dir;
  const fs::path text = dir.root() / "notes.ttc", font = dir.root() / "font.ttc", later = dir.root() / "later.ttc";
  // The temporary stream is closed at the end of the statement, so the bytes are on disk before
  // the search opens the file.
  std::ofstream(text) << "just text";
  std::ofstream(font) << "FONT";
  std::ofstream(later) << "FONT";
  std::vector<fs::path> offered;
  // The loader answers with nothing when it accepts a font and with the reason when it refuses
  // one.
  const CjkFontLoader loader = [&](const fs::path& p, std::vector<std::uint8_t> bytes) -> std::optional<std::string> {
    offered.push_back(p);
    if (std::string(bytes.begin(), bytes.end()) == "FONT") return std::nullopt;
    return "not a font";
  };

  orvix::log::Capture capture;
  EXPECT_TRUE(search_cjk_font({dir.root() / "missing.ttc", dir.root(), text, font, later}, loader));
  // The missing file and the directory never reach the loader, and `later` is not offered because
  // the search stops at the first accepted font.
  EXPECT_EQ(offered, (std::vector<fs::path>{text, font}));
  const auto warns = capture.at(spdlog::level::warn, "orvix_launcher::core::locale");
  ASSERT_EQ(warns.size(), 1u) << capture.text();
  EXPECT_EQ(warns[0].message, "Invalid CJK font " + text.string() + ": not a font");

  capture.clear();
  EXPECT_FALSE(search_cjk_font({dir.root() / "missing.ttc", text}, loader));
  const auto none = capture.at(spdlog::level::warn, "orvix_launcher::core::locale");
  // The refusal of `text` is logged first, then the failure of the whole search. The missing file
  // adds no warning of its own.
  ASSERT_EQ(none.size(), 2u) << capture.text();
  EXPECT_EQ(none[1].message, "No CJK system font found");
}

}  // namespace
}  // namespace orvix::launcher::core
