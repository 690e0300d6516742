#include "src/ui/widgets/countdown.hpp"

#include <cmath>
#include <cstdio>
#include <limits>

namespace orvix::launcher::ui::widgets {

float countdown_step(float remaining_secs, float delta_secs) {
  float next = remaining_secs - delta_secs;
  return next < 0.0f ? 0.0f : next;
}

std::string format_countdown(float remaining_secs) {
  float up = std::ceil(remaining_secs);
  std::uint32_t count = 0;
  if (!(up > 0.0f)) {
    count = 0;  // zero, negative and NaN all read as nothing left
  } else if (up >= 4294967296.0f) {
    count = std::numeric_limits<std::uint32_t>::max();
  } else {
    count = static_cast<std::uint32_t>(up);
  }
  char out[24];
  std::snprintf(out, sizeof out, "%02u:%02u", static_cast<unsigned>(count / 60), static_cast<unsigned>(count % 60));
  return out;
}

}  // namespace orvix::launcher::ui::widgets
