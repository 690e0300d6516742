#include "src/locale/texts.hpp"

#include "src/locale/locale.hpp"

namespace orvix::launcher::locale {

std::string text(std::string_view key, const base::Args& args) { return locale::translate(key, args); }

}  // namespace orvix::launcher::locale
