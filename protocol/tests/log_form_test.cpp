/*
 * Pins the text that server messages take in logs and makes sure that client messages have none.
 * The compile-time checks come first and break the build as soon as one of the named credential
 * types becomes loggable. At run time fmt_server_message turns a message into one line, which is
 * compared with a table of exact texts, searched for secrets, and finally checked for each variant
 * of ServerMessage by its leading name.
 */
#include "orvix/protocol/log_form.hpp"

#include <gtest/gtest.h>

namespace orvix::protocol {
namespace {

// Client messages carry credentials: no log form may exist for them or their variants.
static_assert(!Loggable<ClientMessage>);
static_assert(!Loggable<client::LoginWithPassword>);
// Checked apart from the message that carries it, since a record could gain a log form by itself.
static_assert(!Loggable<DeviceRecord>);
static_assert(Loggable<ServerMessage>);
// Asks whether a call of append_log_form compiles for T. This looks at the function, while
// Loggable looks at the concept, so loosening either one alone is still noticed.
template <class T>
concept HasLogForm = requires(std::string& s, const T& v) { append_log_form(s, v); };
static_assert(!HasLogForm<ClientMessage>);
static_assert(!HasLogForm<client::CompleteRegistration>);
// The positive counterpart: if the function were renamed or its parameters changed, the negated
// checks would hold for the wrong reason, and this one would fail.
static_assert(HasLogForm<ServerMessage>);

TEST(LogForm, EachRuleInOneTable) {
  struct Case {
    const char* name;
    ServerMessage message;
    std::string expected;
  };
  std::array<std::uint8_t, 32> digest{};
  // Gives 200 to 231, all different and within a byte, so a wrong order or a signed print would
  // show.
  for (std::size_t i = 0; i < digest.size(); ++i) digest[i] = static_cast<std::uint8_t>(200 + i);
  const std::vector<Case> cases = {
      {"no fields", server::LoginCodeSent{}, "LoginCodeSent"},
      {"fieldless enumeration", server::Kicked{DisconnectReason::Timeout}, "Kicked { reason: Timeout }"},
      {"record-like variant", server::Rejected{reject_reason::VersionMismatch{10}},
       "Rejected { reason: VersionMismatch { server_version: 10 } }"},
      {"boolean", server::ServerStatus{true}, "ServerStatus { maintenance: true }"},
      {"absent text", server::Maintenance{std::nullopt}, "Maintenance { message: None }"},
      {"present empty text", server::Maintenance{""}, "Maintenance { message: Some(\"\") }"},
      {"unnamed value", server::AvatarReply{avatar_outcome::Ready{}}, "AvatarReply(Ready)"},
      {"nested tuple-like", server::AvatarReply{avatar_outcome::Rejected{avatar_error::Cooldown{30}}},
       "AvatarReply(Rejected(Cooldown { secs: 30 }))"},
      {"empty list", server::Penalties{}, "Penalties { penalties: [] }"},
      {"byte array and vector", server::LauncherBackgroundChunk{digest, 3, 0, {1, 2, 3}},
       "LauncherBackgroundChunk { sha256: [200, 201, 202, 203, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213, "
       "214, 215, 216, 217, 218, 219, 220, 221, 222, 223, 224, 225, 226, 227, 228, 229, 230, 231], total_len: 3, "
       "offset: 0, data: [1, 2, 3] }"},
      {"optional inside a variant", server::AuthFailed{auth_error::Banned{std::nullopt}, 0},
       "AuthFailed { reason: Banned { until_unix_s: None }, retry_after_s: 0 }"},
      {"record in a list", server::Penalties{{{"chat", "spam", std::nullopt, 5, 9}}},
       "Penalties { penalties: [Penalty { category: \"chat\", reason: Some(\"spam\"), evidence: None, "
       "created_at_unix_s: 5, ban_until_unix_s: Some(9) }] }"},
      {"escapes", server::GlobalNotice{"a'b", "q\"\\\n\t\r" + std::string(1, '\0') + "é\u0301\x07\u2028 x\u00a0"},
       "GlobalNotice { sender: Some(\"a'b\"), text: \"q\\\"\\\\\\n\\t\\r\\0é\\u{301}\\u{7}\\u{2028} x\\u{a0}\" }"},
      {"unnamed pairs", server::FriendLocations{{{42, presence_location::Lobby{3}},
                                                 {9, presence_location::Room{12, RoomStatus::InGame}}}},
       "FriendLocations { entries: [(42, Lobby { channel: 3 }), (9, Room { number: 12, status: InGame })] }"},
      {"tuple-like integers", server::RoomSettingNotice{room_setting::RobotDisabled{7}},
       "RoomSettingNotice { kind: RobotDisabled(7) }"},
      {"tuple-like boolean", server::RoomSettingNotice{room_setting::RandomMode{true}},
       "RoomSettingNotice { kind: RandomMode(true) }"},
      {"tuple-like target", server::AdminNoticeResult{notice_target::Room{12}, true},
       "AdminNoticeResult { target: Room(12), delivered: true }"},
      {"negative numbers", server::MatchMoved{7, -1, INT32_MIN, Facing::Left, 0, true, false},
       "MatchMoved { id_public: 7, x: -1, y: -2147483648, facing: Left, moves_left: 0, alive: true, falling: false }"},
      {"int64 extremes", server::LatestNews{NewsMarker{INT64_MIN, -1}},
       "LatestNews { latest: Some(NewsMarker { published_at: -9223372036854775808, id: -1 }) }"},
      {"present enumeration", server::PlayerProfile{PublicProfile{.id_public = 1, .gender = Gender::NotInformed}},
       "PlayerProfile { profile: PublicProfile { id_public: 1, nickname: \"\", photo: None, name: None, country_id: "
       "None, state: None, city: None, gender: Some(NotInformed), email: None, area_code: None, phone: None } }"},
      {"keyword field name", server::FriendAdded{FriendInfo{FriendCard{1, "n"}, true}},
       "FriendAdded { friend: FriendInfo { card: FriendCard { id_public: 1, nickname: \"n\", clan: None, "
       "ranking_id: None, country_code: None }, online: true } }"},
      {"team", server::MatchEnded{Team::B, {}, {MatchMvp{Team::A, 3}}},
       "MatchEnded { winner: Some(B), stats: [], mvps: [MatchMvp { team: A, id_public: 3 }] }"},
      {"uint8 as a number", server::LobbyJoined{65, {}}, "LobbyJoined { channel: 65, players: [] }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string line = fmt_server_message(c.message);
    EXPECT_EQ(line, c.expected);
    // One message must stay one log line, so line breaks inside texts have to come out escaped.
    EXPECT_EQ(line.find('\n'), std::string::npos);
  }
}

// Each secret contains the word SECRET so that the search at the end can find any of them, while
// ordinary fields beside them must still print.
TEST(LogForm, CredentialsAreRedacted) {
  const ServerMessage ok = server::AuthOk{5, "nick", PlayerStatus::Vip, SecretString("access-SECRET-1"),
                                          SecretString("refresh-SECRET-2"), 60};
  const ServerMessage ticket = server::RegistrationCodeVerified{SecretString("ticket-SECRET-3"), 30};
  const std::string a = fmt_server_message(ok);
  const std::string b = fmt_server_message(ticket);
  EXPECT_EQ(a, "AuthOk { id_public: 5, nickname: \"nick\", status: Vip, access_token: <redacted>, refresh_token: "
               "<redacted>, access_expires_in: 60 }");
  EXPECT_EQ(b, "RegistrationCodeVerified { ticket: <redacted>, expires_in_s: 30 }");
  // Independent of the exact texts above: even if those were updated to match a changed format, a
  // leaked value would still fail here.
  for (const std::string& line : {a, b}) EXPECT_EQ(line.find("SECRET"), std::string::npos);
}

TEST(LogForm, MatchShotResultPrintsAllItsFields) {
  const std::string line = fmt_server_message(server::MatchShotResolved{});
  // rfind with position 0 can match only at the start, which makes it a prefix test that does not
  // scan the line.
  EXPECT_EQ(line.rfind("MatchShotResolved(MatchShotResult { turn: 0, shooter: 0, shot: S1, facing: Left, ", 0), 0u);
  EXPECT_NE(line.find("end: Terrain, crater: None, damages: [], "), std::string::npos);
  EXPECT_NE(line.find("wrecks_lost: [] })"), std::string::npos);
}

template <std::size_t... I>
void every_variant_starts_with_its_name(std::index_sequence<I...>) {
  // Takes plain run-time arguments, so its body is compiled once and not again for each variant.
  const auto check = [](const ServerMessage& m, std::string_view name, bool unit) {
    SCOPED_TRACE(std::string(name));
    const std::string line = fmt_server_message(m);
    if (unit) {
      EXPECT_EQ(line, name);
    } else {
      EXPECT_EQ(line.rfind(name, 0), 0u);
      // A matching name is not enough for a variant with fields: something has to follow it, or
      // the fields were dropped.
      EXPECT_GT(line.size(), name.size());
    }
  };
  (check(ServerMessage(std::in_place_index<I>), std::variant_alternative_t<I, ServerMessage>::k_type_name,
         std::variant_alternative_t<I, ServerMessage>::k_shape == Shape::unit),
   ...);
}

TEST(LogForm, EveryVariantStartsWithItsOwnName) {
  // The indices come from the variant's size, so a newly added message is covered without a change
  // here. Each alternative is default-constructed and must name itself through k_type_name and
  // k_shape.
  every_variant_starts_with_its_name(std::make_index_sequence<std::variant_size_v<ServerMessage>>{});
}

}  // namespace
}  // namespace orvix::protocol
