// Failure texts of the installation module: message keys turned into the current language.
// Owns the one place where this module translates; the catalogues belong to the locale module.
#pragma once

#include <string>
#include <string_view>

#include "src/base/result.hpp"

namespace orvix::launcher::locale {

/// The message `key` in the current language, formatted with `args` (callable from any thread).
std::string text(std::string_view key, const base::Args& args = {});

/// Shorthand for one text argument.
inline base::Arg arg(std::string name, std::string value) {
  return base::Arg{std::move(name), std::move(value)};
}

}  // namespace orvix::launcher::locale
