// The penalty notice the game client left at its last exit, waiting for the launcher screen to
// show it. Owns the resource's shape; start-up and the running-game poll insert it, the penalty
// dialog's system takes it.
#pragma once

#include "src/session/handoff.hpp"

namespace orvix::launcher::library {

/// A `BanNotice` waiting to be shown (resource): its status code ("A" is an account review;
/// "B", "Bp" bans) and its penalties, possibly none. It lives from its insertion to the next
/// run of `show_pending_ban_modal`; a newer insertion replaces it.
struct PendingBanModal {
  session::BanNotice notice;
};

}  // namespace orvix::launcher::library
