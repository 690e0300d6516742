// Fuzz entry for the readers of the saved session and the session slots: every input is fed to
// the strict reader and the three record readers; a record that parses must survive its own
// writer unchanged. Built as a libFuzzer target with ORVIX_FUZZ; its seed corpus
// (tests/fixtures/session_records) runs as an ordinary test.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "src/session/handoff.hpp"
#include "src/session/session_store.hpp"
#include "src/base/strict_json.hpp"

namespace oc = orvix::launcher::session;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;  // our records are tiny; longer inputs only cost time
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)orvix::launcher::base::json::parse(text, {.refuse_duplicate_members = true});
  (void)oc::parse_ban_notice(text);
  if (auto s = oc::parse_fallback_session(text)) {
    auto again = oc::parse_fallback_session(oc::serialize_fallback_session(*s).view());
    if (!again || again->refresh_token != s->refresh_token || again->player_id != s->player_id ||
        again->nickname != s->nickname || again->saved_at != s->saved_at) {
      __builtin_trap();
    }
  }
  if (auto h = oc::parse_session_handoff(text)) {
    auto again = oc::parse_session_handoff(oc::serialize_session_handoff(*h).view());
    if (!again || again->refresh_token != h->refresh_token || again->player_id != h->player_id ||
        again->nickname != h->nickname || again->persistent != h->persistent || again->created_at != h->created_at) {
      __builtin_trap();
    }
  }
  return 0;
}
