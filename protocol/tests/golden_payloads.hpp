// Test data: payloads whose bytes the format fixes, shared by the message tests and the seed
// corpus of the frame fuzzer. Each valid one must decode and encode back to the same bytes.
#pragma once

#include <vector>

namespace orvix::protocol::test {

/// One payload of a message enumeration, given in hexadecimal.
struct GoldenPayload {
  // Shown in the failure trace of the message and corpus tests, so it should tell the entries
  // apart.
  const char* name;
  bool server;  // a ServerMessage payload (else a ClientMessage one)
  // The first byte is the message's tag and the rest its columns. For the MatchMoved entry: 51 is
  // the tag, 04 07 the id 7 in one byte, 00 FF FF FF FF the full-width -1, 00 00 00 00 80 the
  // smallest int32, then 01, 02, 01 and 00 for facing, moves left, alive and falling.
  const char* hex;
  // False means that decoding must fail. For a valid entry the message test also demands that each
  // strict prefix, and the bytes followed by one zero, be refused.
  bool valid;
};

// Several refused entries sit one step past an accepted one: 2F 18 decodes and 2F 19 does not, and
// event 7 is accepted where event 8 is refused. When an enumeration grows, both sides of such a
// pair have to move. A new server entry, valid or not, also needs a seed file with the same bytes,
// or the corpus test fails.
inline const std::vector<GoldenPayload>& golden_payloads() {
  // Built once, on the first call, and kept until the program ends, so callers may hold references
  // to its entries.
  static const std::vector<GoldenPayload> payloads = {
      // Client messages.
      {"Hello", false, "00 09 00 15 6F 72 76 69 78 2D 6C 61 75 6E 63 68 65 72 2F 30 2E 31 2E 31 31", true},
      {"PingReply 5", false, "09 06 05", true},
      {"PingReply 10^12", false, "09 00 00 10 A5 D4 E8 00 00 00", true},
      {"background request, offset 0", false, "0A 00 04 00", true},
      {"background request, offset 70000", false, "0A 00 00 70 11 01 00", true},
      {"background request with a packed digest", false,
       "0A 01 01 10 10 32 54 76 98 BA DC FE 10 32 54 76 98 BA DC FE 04 00", true},
      {"SignOut", false, "07", true},
      {"ServerStatusQuery", false, "61", true},
      {"VerifyLoginCode keeping the session", false, "03 0E 6D 65 40 65 78 61 6D 70 6C 65 2E 6F 72 67 06 31 32 33 34 35 36 01",
       true},
      {"DeviceReport, all absent", false, "3A 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", true},
      // Server messages.
      {"LoginCodeSent", true, "02", true},
      {"LoginCodeResent", true, "19", true},
      {"PasswordResetDone", true, "5C", true},
      {"HardwareBlocked", true, "5D", true},
      {"ServerStatus true", true, "64 01", true},
      {"ServerStatus false", true, "64 00", true},
      {"Penalties, empty", true, "1A 00", true},
      {"Maintenance without message", true, "13 00", true},
      {"Maintenance \"ab\"", true, "13 01 02 61 62", true},
      {"MatchLoaded", true, "4F", true},
      {"FriendsLoadFailed", true, "29", true},
      {"LobbyChatLock true", true, "37 01", true},
      {"LobbyChatLock false", true, "37 00", true},
      {"FriendLocations, empty", true, "73 00", true},
      {"RoomStartConsentClosed", true, "44", true},
      {"RoomResultClosed", true, "57", true},
      {"AuthFailed HardwareUnderReview", true, "04 11 04 00", true},
      {"BanApplied HardwareBlocked", true, "5E 04 00", true},
      {"RoomRejected SpectatorsFull", true, "2F 18", true},
      {"RoomEvicted Maintenance", true, "46 01 00 04", true},
      {"DirectMessageResult Busy", true, "27 04 01 04 02 05", true},
      {"MatchMoved -1, INT_MIN", true, "51 04 07 00 FF FF FF FF 00 00 00 00 80 01 02 01 00", true},
      {"AvatarReply Rejected(Cooldown 30)", true, "6C 03 03 1E 00", true},
      {"Rejected VersionMismatch 10", true, "01 00 0A 00", true},
      {"Kicked Timeout", true, "07 00", true},
      {"FriendLocations Lobby 3, Room 12 InGame", true, "73 02 04 2A 09 09 03 0C 00 02", true},
      // Refused payloads.
      {"empty", true, "", false},
      {"ServerStatus without its column", true, "64", false},
      {"LoginCodeSent with a byte left over", true, "02 00", false},
      {"tag 120", true, "78", false},
      {"tag 255", true, "FF", false},
      {"Maintenance not UTF-8", true, "13 01 02 61 FF", false},
      {"FriendLocations without its length", true, "73", false},
      {"AuthError 18", true, "04 12 04 00", false},
      {"BanType 5", true, "5E 05 00", false},
      {"RoomError 25", true, "2F 19", false},
      {"RoomCloseReason 5", true, "46 01 00 05", false},
      {"MatchStarted with event 8", true, "48 01 00 00 00 02 00 01 08", false},
      {"MatchStarted with event 7", true, "48 01 00 00 00 02 00 01 07", true},
      {"ClientMessage tag 113", false, "71", false},
  };
  return payloads;
}

}  // namespace orvix::protocol::test
