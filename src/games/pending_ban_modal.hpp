// The penalty notice the game client left at its last exit, waiting for the launcher screen to
// show it. Owns the resource's shape; start-up and the running-game poll insert it, the penalty
// dialog's system takes it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "src/core/handoff.hpp"

namespace orvix::launcher::games {

/// A `BanNotice` waiting to be shown (resource). It lives from its insertion to the next run of
/// `show_pending_ban_modal`; a newer insertion replaces it.
struct PendingBanModal {
  /// The account's status code from the notice ("A" is an account review; "B", "Bp" bans).
  std::string status;
  /// The penalties to list, possibly none.
  std::vector<core::BanNoticePenalty> penalties;

  /// The resource for a notice taken from the logout slot.
  static PendingBanModal from(core::BanNotice notice) {
    return PendingBanModal{std::move(notice.status), std::move(notice.penalties)};
  }
};

}  // namespace orvix::launcher::games
