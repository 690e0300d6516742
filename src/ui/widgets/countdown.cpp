#include "src/ui/widgets/countdown.hpp"

#include <cmath>
#include <cstdio>
#include <limits>

#include "orvix/engine/ecs.hpp"
#include "orvix/engine/ui/text.hpp"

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

void update_countdown_timers(engine::SystemContext& ctx) {
  const auto* time = ctx.resource<engine::Time>();
  if (!time) return;
  const float delta = time->delta_secs();
  for (auto [e, timer, text] : ctx.query<CountdownTimer, engine::ui::Text>().with<CountdownText>()) {
    const CountdownTimer& t = timer.get();
    if (t.stopped || !(t.remaining_secs > 0.0f)) continue;
    // The time left moves every frame; it counts as a change only when it runs out (the text
    // below marks its own change once a second).
    float& remaining = timer.bypass_change_detection().remaining_secs;
    remaining = countdown_step(remaining, delta);
    if (!(remaining > 0.0f)) timer.mark_changed();
    std::string shown = format_countdown(remaining);
    const auto& spans = text.get().spans;
    if (spans.size() == 1 && spans[0].text.view() == shown && !spans[0].text.is_secret()) continue;
    auto& w = text.write();
    w.spans.resize(1);
    w.spans[0].text = std::move(shown);
  }
}

}  // namespace orvix::launcher::ui::widgets
