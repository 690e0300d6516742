// The CJK font search: the candidate order over WINDIR, the walk that skips unreadable files
// and refused fonts, and the font opened from its file rather than read whole.
#include "src/locale/locale_cjk.hpp"

#include <gtest/gtest.h>

#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "ci_gate.hpp"
#include "orvix/engine/log.hpp"
#include "tests/locale/locale_test_env.hpp"

namespace orvix::launcher::locale {
namespace {

namespace fs = std::filesystem;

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
      {"WINDIR set",
       "/win",
       {"/win/Fonts/YuGothM.ttc", "/win/Fonts/YuGothR.ttc", "/win/Fonts/msgothic.ttc",
        "/System/Library/Fonts/ヒラギノ角ゴシック W3.ttc"},
       8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScopedEnv windir("WINDIR", c.windir);
    const auto candidates = cjk_font_candidates();
    ASSERT_EQ(candidates.size(), c.count);
    EXPECT_TRUE(std::equal(c.first.begin(), c.first.end(), candidates.begin()));
    EXPECT_EQ(candidates.back(), "/usr/share/fonts/google-noto-cjk/NotoSansCJK-Regular.ttc");
  }
}

TEST(CjkFontSearch, SkipsUnreadableAndRefusedCandidates) {
  testing::TempConfigHome dir;
  const fs::path text = dir.root() / "notes.ttc", font = dir.root() / "font.ttc",
                 later = dir.root() / "later.ttc";
  std::ofstream(text) << "just text";
  std::ofstream(font) << "FONT";
  std::ofstream(later) << "FONT";
  std::vector<fs::path> offered;
  const CjkFontLoader loader = [&](const fs::path& p) -> std::optional<std::string> {
    offered.push_back(p);
    std::ifstream in(p, std::ios::binary);
    if (std::string(std::istreambuf_iterator<char>(in), {}) == "FONT") return std::nullopt;
    return "not a font";
  };

  orvix::log::Capture capture;
  EXPECT_TRUE(search_cjk_font({dir.root() / "missing.ttc", dir.root(), text, font, later}, loader));
  EXPECT_EQ(offered, (std::vector<fs::path>{text, font}));
  const auto warns = capture.at(spdlog::level::warn, "orvix_launcher::core::locale");
  ASSERT_EQ(warns.size(), 1u) << capture.text();
  EXPECT_EQ(warns[0].message, "Invalid CJK font " + text.string() + ": not a font");

  capture.clear();
  EXPECT_FALSE(search_cjk_font({dir.root() / "missing.ttc", text}, loader));
  const auto none = capture.at(spdlog::level::warn, "orvix_launcher::core::locale");
  ASSERT_EQ(none.size(), 2u) << capture.text();
  EXPECT_EQ(none[1].message, "No CJK system font found");
}

/// A figure of this process from a /proc file of "key: value" lines (`key` with its colon).
std::uint64_t proc_figure(const char* file, const std::string& key) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::stoull(line.substr(key.size()));
  return 0;
}
/// Bytes read through read(2) and its kin so far.
std::uint64_t bytes_read() { return proc_figure("/proc/self/io", "rchar:"); }
/// Resident memory now, in bytes.
std::uint64_t resident() { return proc_figure("/proc/self/status", "VmRSS:") * 1024; }

TEST(CjkFontSearch, TheFontIsOpenedFromItsFileNotReadWhole) {
  const auto candidates = cjk_font_candidates();
  const auto found = std::find_if(candidates.begin(), candidates.end(), [](const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
  });
  if (found == candidates.end()) ORVIX_SKIP_FOR_MISSING("no CJK system font on this machine");
  const auto size = fs::file_size(*found);
  engine::ui::UiAssets assets;
  CjkFont cjk;
  const std::uint64_t before = bytes_read();
  const std::uint64_t resident_before = resident();
  const auto font = load_cjk_font(cjk, assets);
  ASSERT_TRUE(font);
  TTF_Font* face = (*font)->face(15.0F);
  ASSERT_NE(face, nullptr);
  int width = 0;
  ASSERT_EQ(TTF_SizeUTF8(face, "日本語のテキスト", &width, nullptr), 0);
  EXPECT_GT(width, 0);
  ASSERT_NE((*font)->face(22.0F), nullptr) << "a second size reads the same file again";
  // The collection holds tens of megabytes: it is mapped, not read, and of the mapping only what
  // two faces and a few glyphs touch becomes resident (their own tables included), never the
  // whole file.
  EXPECT_LT(bytes_read() - before, size / 4) << "of " << size << " bytes";
  EXPECT_LT(resident() - resident_before, size) << "of " << size << " bytes";
}

}  // namespace
}  // namespace orvix::launcher::locale
