/*
 * Switches interface texts to a system CJK font while Japanese is the current language and puts
 * their former fonts back afterwards. `apply_cjk_font` obtains the font through `load_cjk_font`,
 * which searches the candidate paths once and keeps the result in `CjkFont`. The fonts it replaces
 * are stored per text in `LatinFont`, whose presence also marks the text as switched.
 */
#include "src/locale/locale_cjk.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "orvix/engine/log.hpp"
#include "src/locale/locale.hpp"
#include "orvix/engine/ui/text.hpp"
#include "src/locale/locale_plugin.hpp"
#include "src/locale/locale_store.hpp"

namespace orvix::launcher::locale {

namespace fs = std::filesystem;

// The order is the preference: the search stops at the first file the loader accepts.
std::vector<fs::path> cjk_font_candidates() {
  std::vector<fs::path> out;
  if (const char* windir = std::getenv("WINDIR"); windir && base::is_valid_utf8(windir)) {
    const fs::path fonts = fs::path(windir) / "Fonts";
    for (const char* name : {"YuGothM.ttc", "YuGothR.ttc", "msgothic.ttc"}) out.push_back(fonts / name);
  }
  for (const char* path : {"/System/Library/Fonts/ヒラギノ角ゴシック W3.ttc", "/System/Library/Fonts/Hiragino Sans GB.ttc",
                           "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                           "/usr/share/fonts/noto-cjk/NotoSansCJK-Regular.ttc",
                           "/usr/share/fonts/google-noto-cjk/NotoSansCJK-Regular.ttc"})
    out.emplace_back(path);
  return out;
}

namespace {

/// Whether the file's first bytes can be read: a missing file, a folder or one without read
/// permission is not.
bool readable_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char first[4];
  ssize_t n = -1;
  do {
    // Opening a folder read-only succeeds on Linux and only the read fails, so opening alone
    // proves too little. An empty file reads 0 bytes and passes, leaving the verdict to the
    // loader.
    n = ::read(fd, first, sizeof first);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  return n >= 0;
}

}  // namespace

bool search_cjk_font(const std::vector<fs::path>& candidates, const CjkFontLoader& load) {
  const auto log = orvix::log::get("orvix_launcher::core::locale");
  for (const auto& path : candidates) {
    if (!readable_file(path)) continue;
    // The loader returns the reason for a refusal, so an empty optional means success.
    auto refused = load(path);
    if (!refused) return true;
    log->warn("Invalid CJK font {}: {}", path.string(), *refused);
  }
  log->warn("No CJK system font found");
  return false;
}

std::optional<engine::ui::FontHandle> load_cjk_font(CjkFont& cjk, engine::ui::UiAssets& assets) {
  if (!cjk.tried) {
    // Set before the search, so a failed one is not repeated, with its file reads and warnings, on
    // later calls.
    cjk.tried = true;
    search_cjk_font(cjk_font_candidates(), [&](const fs::path& path) -> std::optional<std::string> {
      auto font = assets.font_from_file(path, 0);
      if (!font) return font.error();
      cjk.handle = std::move(*font);
      return std::nullopt;
    });
  }
  return cjk.handle;
}

void apply_cjk_font(engine::SystemContext& ctx) {
  const auto* current = ctx.resource<CurrentLanguage>();
  auto cjk = ctx.resource_mut<CjkFont>();
  auto assets = ctx.resource_mut<engine::ui::UiAssets>();
  if (!current || !cjk) return;
  // Stays empty for other languages and when no CJK font was found; the loop then restores fonts
  // instead of replacing them.
  std::optional<engine::ui::FontHandle> target;
  if (current->language == Language::Japanese && assets)
    target = load_cjk_font(cjk.bypass_change_detection(), assets.bypass_change_detection());

  const bool language_changed = ctx.resource_changed<CurrentLanguage>();
  const auto* keep = ctx.resource<KeepFonts>();
  const auto kept = [&](const engine::ui::FontHandle& f) {
    return keep && std::find(keep->fonts.begin(), keep->fonts.end(), f) != keep->fonts.end();
  };
  auto texts = ctx.query<engine::ui::Text, engine::Opt<const LatinFont>>().without<KeepFont>();
  // Without a language change only newly added texts need a look; a change makes the loop visit
  // them all.
  if (!language_changed) texts.added<engine::ui::Text>();
  for (auto [entity, text, latin] : texts) {
    if (text.get().spans.empty()) continue;
    // The first span's font decides for the whole text.
    const engine::ui::FontHandle& font = text.get().spans.front().font;
    if (kept(font)) continue;
    if (target) {
      // Already switched; going on could record the CJK font as the one to restore.
      if (font == *target) continue;
      if (!latin) {
        std::vector<engine::ui::FontHandle> own;
        for (const auto& span : text.get().spans) own.push_back(span.font);
        ctx.commands.entity(entity).insert(LatinFont{std::move(own)});
      }
      for (auto& span : text->spans) span.font = *target;
    } else if (latin) {
      // A span added while Japanese was shown takes the font of the last span remembered.
      auto& spans = text->spans;
      // With two fonts remembered and three spans, the third span gets index min(2, 1) = 1. The
      // emptiness test keeps `size() - 1` from wrapping around.
      for (std::size_t i = 0; i < spans.size() && !latin->fonts.empty(); ++i)
        spans[i].font = latin->fonts[std::min(i, latin->fonts.size() - 1)];
      // Once the record is gone, the next switch to Japanese remembers the fonts in use at that
      // time.
      ctx.commands.entity(entity).remove<LatinFont>();
    }
  }
}

}  // namespace orvix::launcher::locale
