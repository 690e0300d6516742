// Small text helpers of the installation module: trimming, UTF-8 checks and lossy conversion.
// Owns nothing but these pure functions.
#pragma once

#include <string>
#include <string_view>

namespace orvix::launcher::games {

/// `text` without leading and trailing Unicode White_Space (UTF-8 input; invalid bytes are kept).
std::string_view trim_white_space(std::string_view text);

/// True when `text` is well-formed UTF-8.
bool is_utf8(std::string_view text);

/// `text` with every ill-formed UTF-8 sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view text);

/// True when `text` ends with `suffix`, ASCII letters compared without case.
bool ends_with_ascii_nocase(std::string_view text, std::string_view suffix);

}  // namespace orvix::launcher::games
