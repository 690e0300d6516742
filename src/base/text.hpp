// Small text helpers the shell's file formats share: white-space trimming and lossy UTF-8.
// Owns no format; the files and messages that use them decide what is trimmed or replaced.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace orvix::launcher::base {

/// True when `text` is valid UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);

/// `bytes` as UTF-8 text, each maximal invalid sequence replaced by one U+FFFD.
std::string to_utf8_lossy(std::string_view bytes);

/// A path's bytes as text, invalid UTF-8 replaced by U+FFFD (how paths appear in files we write).
std::string path_to_text(const std::filesystem::path& path);

/// `text` without Unicode white space at either end; `text` must be valid UTF-8.
std::string_view trim_white_space(std::string_view text);

}  // namespace orvix::launcher::base
