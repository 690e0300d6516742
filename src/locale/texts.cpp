#include "src/locale/texts.hpp"

#include "src/locale/locale.hpp"

namespace orvix::launcher::games {

std::string text(std::string_view key, const core::Args& args) { return core::translate(key, args); }

}  // namespace orvix::launcher::games
