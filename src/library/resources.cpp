#include "src/library/resources.hpp"

namespace orvix::launcher::library {

void clear_session_data(SessionData& session) {
  // The token's buffer is zeroed as it is released; a moved-from default replaces the rest.
  if (session.refresh_token) session.refresh_token->wipe();
  session = SessionData{};
}

}  // namespace orvix::launcher::library
