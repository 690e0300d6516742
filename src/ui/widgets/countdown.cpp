#include "src/ui/widgets/countdown.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <string_view>

#include "orvix/engine/ecs.hpp"
#include "orvix/engine/ui/text.hpp"

namespace orvix::launcher::ui::widgets {

float countdown_step(float remaining_secs, float delta_secs) {
  float next = remaining_secs - delta_secs;
  return next < 0.0f ? 0.0f : next;
}

namespace {

/// "MM:SS" of a count into `out`, without the printf machinery: a running countdown checks its
/// text every frame.
std::string_view countdown_text(float remaining_secs, std::array<char, 24>& out) {
  float up = std::ceil(remaining_secs);
  std::uint32_t count = 0;
  if (!(up > 0.0f)) {
    count = 0;  // zero, negative and NaN all read as nothing left
  } else if (up >= 4294967296.0f) {
    count = std::numeric_limits<std::uint32_t>::max();
  } else {
    count = static_cast<std::uint32_t>(up);
  }
  // Written from the end: two digits of seconds, a colon, then at least two of minutes.
  std::size_t at = out.size();
  const std::uint32_t seconds = count % 60;
  out[--at] = static_cast<char>('0' + seconds % 10);
  out[--at] = static_cast<char>('0' + seconds / 10);
  out[--at] = ':';
  std::uint32_t minutes = count / 60;
  const std::size_t digits_end = at;
  do {
    out[--at] = static_cast<char>('0' + minutes % 10);
    minutes /= 10;
  } while (minutes > 0 || digits_end - at < 2);
  return {out.data() + at, out.size() - at};
}

}  // namespace

std::string format_countdown(float remaining_secs) {
  std::array<char, 24> out{};
  return std::string(countdown_text(remaining_secs, out));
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
    std::array<char, 24> buffer{};
    const std::string_view shown = countdown_text(remaining, buffer);
    const auto& spans = text.get().spans;
    if (spans.size() == 1 && spans[0].text.view() == shown && !spans[0].text.is_secret()) continue;
    auto& w = text.write();
    w.spans.resize(1);
    w.spans[0].text = std::string(shown);
  }
}

}  // namespace orvix::launcher::ui::widgets
