/*
 * Builds an ordered list of font paths and walks it, offering the bytes of each readable file to
 * the caller's loader until one is accepted. The list is built without looking at the disk, so
 * entries for other platforms stay in it and are passed over when they cannot be read.
 */
#include "src/core/locale_cjk.hpp"

#include <cstdlib>

#include "orvix/engine/log.hpp"
#include "src/core/locale.hpp"
#include "src/core/locale_store.hpp"

namespace orvix::launcher::core {

namespace fs = std::filesystem;

std::vector<fs::path> cjk_font_candidates() {
  std::vector<fs::path> out;
  if (const char* windir = std::getenv("WINDIR"); windir && is_valid_utf8(windir)) {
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

bool search_cjk_font(const std::vector<fs::path>& candidates, const CjkFontLoader& load) {
  const auto log = orvix::log::get("orvix_launcher::core::locale");
  for (const auto& path : candidates) {
    auto bytes = read_whole_file(path);
    if (!bytes) continue;
    // The bytes are moved out here, so only the path is left for the warning below.
    auto refused = load(path, std::move(*bytes));
    if (!refused) return true;
    log->warn("Invalid CJK font {}: {}", path.string(), *refused);
  }
  log->warn("No CJK system font found");
  return false;
}

}  // namespace orvix::launcher::core
