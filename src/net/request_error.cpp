/*
 * Builds the translated connection failure and holds the process-wide time limits.
 */
#include "src/net/request_error.hpp"

#include "src/locale/locale.hpp"

namespace orvix::launcher::net {

namespace {
NetworkLimits g_limits;
}  // namespace

RequestError connection_failed_error(std::string_view error_text) {
  return RequestError::failed(
      locale::translate_with_args("network-connection-failed", {{"error", std::string(error_text)}}));
}

// Read without a lock and by reference, so a later override would show through references already
// held.
const NetworkLimits& network_limits() { return g_limits; }

void override_limits_for_testing(const NetworkLimits& limits) { g_limits = limits; }

}  // namespace orvix::launcher::net
