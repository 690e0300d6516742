// libFuzzer target for server frames; run with -malloc_limit_mb=256 and the seed corpus beside it.
#include <cstdlib>

#include "server_frame_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!orvix::protocol::server_frame_is_consistent({data, size})) std::abort();
  return 0;
}
