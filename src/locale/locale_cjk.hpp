// The CJK font for Japanese texts: the search among the system's font files (once per process)
// and the switch of every text's font while Japanese is current and back. Does not translate.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "orvix/engine/ecs.hpp"
#include "orvix/engine/ui/assets.hpp"

namespace orvix::launcher::locale {

/// The font files tried, in order: the Windows fonts folder's three Japanese faces (only when
/// `WINDIR` is set and valid UTF-8), the two Hiragino files, then the three usual places of
/// Noto Sans CJK.
std::vector<std::filesystem::path> cjk_font_candidates();

/// Hands one readable candidate file to the font loader, which opens it from its path: nothing
/// when it accepted it, else the loader's error text.
using CjkFontLoader = std::function<std::optional<std::string>(const std::filesystem::path&)>;

/// Offers each readable candidate in turn to `load` until one is accepted; returns whether one
/// was. A candidate is readable when its first bytes can be read (the file is not read whole:
/// collections run to tens of megabytes). Unreadable files are skipped silently; a refused one
/// logs WARN "Invalid CJK font {}: {}"; when none is accepted WARN "No CJK system font found"
/// is logged.
bool search_cjk_font(const std::vector<std::filesystem::path>& candidates, const CjkFontLoader& load);

/// The loaded CJK font; the search runs at most once per process, whatever its outcome.
struct CjkFont {
  std::optional<engine::ui::FontHandle> handle;
  /// Set when the search has run.
  bool tried = false;
};

/// The fonts a text had before the CJK font replaced them, one per span in span order (a bold
/// label followed by a regular help text keeps both); present exactly while it shows the CJK
/// font because of the switch.
struct LatinFont {
  std::vector<engine::ui::FontHandle> fonts;
};

/// Marks a text that keeps its font whatever the language.
struct KeepFont {};

/// Fonts that are never switched: a text whose current font is one of these keeps it.
struct KeepFonts {
  std::vector<engine::ui::FontHandle> fonts;
};

/// The CJK font: searches the candidates on the first call in the process (adding the font
/// accepted to `assets`), afterwards only returns what was found.
std::optional<engine::ui::FontHandle> load_cjk_font(CjkFont& cjk, engine::ui::UiAssets& assets);

/// Post-update, after `refresh_translated_texts`: while Japanese is current, gives every text
/// the CJK font (remembering each span's own in `LatinFont`); otherwise gives each span of a
/// switched text its own font back. Only texts that are new, or all of them when the language
/// changed, are looked at.
void apply_cjk_font(engine::SystemContext& ctx);

}  // namespace orvix::launcher::locale
