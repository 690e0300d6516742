// Failure texts of the workers (installation, download, manifest, self-update): message keys
// turned into the current language, remembered with the message they were made from. Owns the
// one place where these modules translate; the catalogues belong to the locale module.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "src/base/result.hpp"

namespace orvix::launcher::locale {

/// The message `key` in the current language, formatted with `args` (callable from any thread).
/// The text is remembered with its key and arguments (`message_of`).
std::string text(std::string_view key, const base::Args& args = {});

/// The key and arguments that one of the last texts `text` made was made from, or nothing.
/// Workers report their failures as texts made in the language of the moment; the screen asks
/// this at once on receipt and keeps the message, so that it shows the failure in whatever
/// language is chosen later. The last 64 texts are remembered, which is far more than the
/// workers make between two frames; of two messages that read the same, the later one is given.
std::optional<base::Error> message_of(std::string_view made);

/// Shorthand for one text argument.
inline base::Arg arg(std::string name, std::string value) {
  return base::Arg{std::move(name), std::move(value)};
}

}  // namespace orvix::launcher::locale
