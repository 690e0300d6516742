// The search for a system CJK font for Japanese texts: the candidate files in their fixed order
// and the walk over them. Does not load fonts itself (the caller's loader does) nor switch texts.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvix::launcher::core {

/// The font files tried, in order: the Windows fonts folder's three Japanese faces (only when
/// `WINDIR` is set and valid UTF-8), the two Hiragino files, then the three usual places of
/// Noto Sans CJK.
std::vector<std::filesystem::path> cjk_font_candidates();

/// Hands the bytes of one candidate to the font loader: nothing when it accepted them, else the
/// loader's error text.
using CjkFontLoader = std::function<std::optional<std::string>(const std::filesystem::path&, std::string bytes)>;

/// Reads each candidate in turn and offers it to `load` until one is accepted; returns whether
/// one was. Unreadable files are skipped silently; a refused one logs WARN "Invalid CJK font {}:
/// {}"; when none is accepted WARN "No CJK system font found" is logged.
bool search_cjk_font(const std::vector<std::filesystem::path>& candidates, const CjkFontLoader& load);

}  // namespace orvix::launcher::core
