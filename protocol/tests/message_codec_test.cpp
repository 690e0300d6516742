/*
 * Checks whole payloads: a tag byte followed by the columns of the message's fields. Golden
 * payloads are decoded and encoded again, chosen messages are compared with their exact bytes in
 * one direction or the other, and finally each variant of both message enumerations makes a round
 * trip with full and empty sample values. The fixed bytes matter because a round trip alone would
 * not notice an encoder and decoder that changed together.
 */
#include "orvix/protocol/message_codec.hpp"

#include <gtest/gtest.h>

#include "golden_payloads.hpp"
#include "hex.hpp"
#include "sample_values.hpp"

namespace orvix::protocol {
namespace {

using test::hex;
using test::plain;

// Decodes with the enumeration the payload belongs to and encodes the result again.
std::optional<std::vector<std::uint8_t>> round(bool server, std::span<const std::uint8_t> bytes) {
  // The two enumerations number their tags separately: 07 is SignOut from a client and Kicked from
  // the server, so the caller has to say which one applies.
  if (server) {
    auto m = decode_server_payload(bytes);
    if (!m) return std::nullopt;
    return plain(encode_server_payload(*m));
  }
  auto m = decode_client_payload(bytes);
  if (!m) return std::nullopt;
  return plain(encode_client_payload(*m));
}

TEST(MessageCodec, GoldenPayloadsDecodeAndEncodeBackOrFail) {
  for (const auto& g : test::golden_payloads()) {
    SCOPED_TRACE(g.name);
    const auto bytes = hex(g.hex);
    const auto again = round(g.server, bytes);
    ASSERT_EQ(again.has_value(), g.valid);
    // A refused payload has no result to compare, and its prefixes say nothing more.
    if (!g.valid) continue;
    EXPECT_EQ(*again, bytes);
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
      EXPECT_FALSE(round(g.server, std::span(bytes).first(cut))) << "prefix of " << cut << " bytes";
    }
    // The decoder has to use up the whole payload; even a single zero byte left over makes it
    // invalid.
    auto longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(round(g.server, longer)) << "one trailing byte";
  }
}

// Encoding only, so the messages are built from values and not from bytes that the decoder
// produced.
TEST(MessageCodec, ClientMessagesEncodeToTheirFixedBytes) {
  struct Case {
    const char* name;
    ClientMessage message;
    const char* bytes;
  };
  std::array<std::uint8_t, 32> digest{};
  // Repeats 16 to 31 twice. The digest column becomes 01 10 followed by 16 packed bytes: an offset
  // of 16, then two 4-bit remainders per byte with the lower one first, so 0 and 1 give 10 and 2
  // and 3 give 32.
  for (std::size_t i = 0; i < 32; ++i) digest[i] = static_cast<std::uint8_t>(16 + i % 16);
  const std::vector<Case> cases = {
      {"Hello", client::Hello{9, "orvix-launcher/0.1.11"},
       "00 09 00 15 6F 72 76 69 78 2D 6C 61 75 6E 63 68 65 72 2F 30 2E 31 2E 31 31"},
      {"PingReply 5", client::PingReply{5}, "09 06 05"},
      {"PingReply 255", client::PingReply{255}, "09 06 FF"},
      {"PingReply 10^12", client::PingReply{1000000000000}, "09 00 00 10 A5 D4 E8 00 00 00"},
      {"PingReply all ones", client::PingReply{~std::uint64_t{0}}, "09 00 FF FF FF FF FF FF FF FF"},
      {"background, offset 0", client::LauncherBackgroundRequest{std::nullopt, 0}, "0A 00 04 00"},
      {"background, offset 70000", client::LauncherBackgroundRequest{std::nullopt, 70000}, "0A 00 00 70 11 01 00"},
      {"background with digest", client::LauncherBackgroundRequest{digest, 0},
       "0A 01 01 10 10 32 54 76 98 BA DC FE 10 32 54 76 98 BA DC FE 04 00"},
      {"SignOut", client::SignOut{}, "07"},
      {"ServerStatusQuery", client::ServerStatusQuery{}, "61"},
      {"VerifyLoginCode", client::VerifyLoginCode{"me@example.org", SecretString("123456"), true},
       "03 0E 6D 65 40 65 78 61 6D 70 6C 65 2E 6F 72 67 06 31 32 33 34 35 36 01"},
      // What the sign-in flow's password creation, reset request and new password send.
      {"CompleteRegistration",
       client::CompleteRegistration{SecretString("tk-1"), SecretString("Lantern-Quiet-93"), true},
       "5C 04 74 6B 2D 31 10 4C 61 6E 74 65 72 6E 2D 51 75 69 65 74 2D 39 33 01"},
      {"CompleteRegistration, not kept",
       client::CompleteRegistration{SecretString("tk-1"), SecretString("pw"), false},
       "5C 04 74 6B 2D 31 02 70 77 00"},
      {"RequestPasswordReset", client::RequestPasswordReset{"me@example.org"},
       "5D 0E 6D 65 40 65 78 61 6D 70 6C 65 2E 6F 72 67"},
      {"CompletePasswordReset",
       client::CompletePasswordReset{"me@example.org", SecretString("654321"), SecretString("N3w-Pass")},
       "5E 0E 6D 65 40 65 78 61 6D 70 6C 65 2E 6F 72 67 06 36 35 34 33 32 31 08 4E 33 77 2D 50 61 73 73"},
      {"DeviceReport, all absent", client::DeviceReport{},
       "3A 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
      {"DeviceReport, threads only", client::DeviceReport{DeviceRecord{.cpu_threads = 8}},
       "3A 00 00 00 00 00 00 00 00 00 00 01 08 00 00 00 00 00 00 00 00 00 00 00 00 00"},
      {"Tag89 Room", client::Tag89{notice_target::Room{7}, "", true}, "59 01 07 00 00 01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(plain(encode_client_payload(c.message)), hex(c.bytes));
  }
}

TEST(MessageCodec, DecodedServerValuesCarryTheirFields) {
  auto status = decode_server_payload(hex("64 01"));
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, ServerMessage(server::ServerStatus{true}));

  auto notice = decode_server_payload(hex("13 01 02 61 62"));
  ASSERT_TRUE(notice);
  EXPECT_EQ(*notice, ServerMessage(server::Maintenance{"ab"}));

  // Each field stands here with its own value, so two swapped fields would show, which a
  // comparison of bytes after a round trip would miss.
  auto moved = decode_server_payload(hex("51 04 07 00 FF FF FF FF 00 00 00 00 80 01 02 01 00"));
  ASSERT_TRUE(moved);
  EXPECT_EQ(*moved, ServerMessage(server::MatchMoved{7, -1, INT32_MIN, Facing::Right, 2, true, false}));

  // The first 03 selects Rejected and the second Cooldown; 1E 00 is 30 as a 16-bit integer, low
  // byte first.
  auto avatar = decode_server_payload(hex("6C 03 03 1E 00"));
  ASSERT_TRUE(avatar);
  EXPECT_EQ(*avatar, ServerMessage(server::AvatarReply{avatar_outcome::Rejected{avatar_error::Cooldown{30}}}));

  // Fields are grouped by column, not by entry: after the count 02, both ids come together as 04
  // 2A 09, then the kinds of both places, and only then the channel 3, the room number 12 and its
  // status.
  auto places = decode_server_payload(hex("73 02 04 2A 09 09 03 0C 00 02"));
  ASSERT_TRUE(places);
  EXPECT_EQ(*places, ServerMessage(server::FriendLocations{{
                         {42, presence_location::Lobby{3}},
                         {9, presence_location::Room{12, RoomStatus::InGame}},
                     }}));
}

// Integers are compressed as unsigned values, so -1 counts as the largest one and takes the
// full-width header 00 with eight FF bytes. Small negative numbers are therefore as long as huge
// ones.
TEST(MessageCodec, SignedFieldsTravelAsTheirBitPattern) {
  server::MatchShotResolved shot;
  shot.result.angle = -90;
  shot.result.pillar = MatchPillar{.dir = -1};
  const auto bytes = plain(encode_server_payload(shot));
  auto back = decode_server_payload(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, ServerMessage(shot));

  const ServerMessage news = server::LatestNews{NewsMarker{-1, -1}};
  EXPECT_EQ(plain(encode_server_payload(news)),
            hex("54 01 00 FFFFFFFFFFFFFFFF 00 FFFFFFFFFFFFFFFF"));
}

// One byte holds lengths up to 254. FF announces that the length follows as a 64-bit integer
// column, so 255 itself must use it: FF 06 FF, where 06 means one byte per value. 300 becomes FF
// 04 2C 01, with two bytes.
TEST(MessageCodec, TextLengthsAroundTheWideEscape) {
  struct Case {
    std::size_t length;
    const char* head;
  };
  const std::vector<Case> cases = {{0, "3B 00"}, {254, "3B FE"}, {255, "3B FF 06 FF"}, {300, "3B FF 04 2C 01"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const ServerMessage m = server::Settings{std::string(c.length, 'a')};
    auto expected = hex(c.head);
    expected.insert(expected.end(), c.length, 'a');
    EXPECT_EQ(plain(encode_server_payload(m)), expected);
    auto back = decode_server_payload(expected);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, m);
  }
}

TEST(MessageCodec, TextCutInsideACharacterFails) {
  // Two strings "é" split as C3 | A9: valid UTF-8 overall, invalid per string.
  EXPECT_FALSE(decode_server_payload(hex("14 01 01 01 C3 01 A9")));
  EXPECT_TRUE(decode_server_payload(hex("14 01 02 C3 A9 00")));
}

// The table is read in steps of two, so entries must be added in pairs. Both halves must differ in
// bytes, and each must decode to itself, not to its neighbour.
TEST(MessageCodec, AbsentAndEmptyStayDistinct) {
  const std::vector<ServerMessage> pairs = {
      server::AdminResult{AdminAction::Ban, std::nullopt, std::nullopt, std::nullopt},
      server::AdminResult{AdminAction::Ban, std::nullopt, "", ""},
      server::DirectMessageHistory{1, std::nullopt, {}, false},
      server::DirectMessageHistory{1, 0, {}, false},
      server::RoomMembers{3, std::nullopt},
      server::RoomMembers{3, std::vector<RoomMemberCard>{}},
      server::PlayerProfile{PublicProfile{.gender = std::nullopt}},
      server::PlayerProfile{PublicProfile{.gender = Gender::NotInformed}},
  };
  for (std::size_t i = 0; i < pairs.size(); i += 2) {
    SCOPED_TRACE(i);
    const auto a = plain(encode_server_payload(pairs[i]));
    const auto b = plain(encode_server_payload(pairs[i + 1]));
    EXPECT_NE(a, b);
    EXPECT_EQ(*decode_server_payload(a), pairs[i]);
    EXPECT_EQ(*decode_server_payload(b), pairs[i + 1]);
  }
}

// A fatal assertion leaves only this function, so the remaining tags and samples are still
// checked.
template <class M>
void check_round_trip(const M& m, std::size_t tag, bool full) {
  SCOPED_TRACE(::testing::Message() << "tag " << tag << (full ? " full" : " empty"));
  // Makes sure the sample really is the variant asked for, since the tag is compared with the
  // first byte further down.
  ASSERT_EQ(m.index(), tag);
  Bytes bytes;
  std::optional<M> back;
  // Chooses the codec at compile time; the decoded message is moved into a plain optional so that
  // the checks below are shared.
  if constexpr (std::is_same_v<M, ServerMessage>) {
    bytes = encode_server_payload(m);
    if (auto d = decode_server_payload(bytes)) back = std::move(*d);
  } else {
    bytes = encode_client_payload(m);
    if (auto d = decode_client_payload(bytes)) back = std::move(*d);
  }
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, m);
  // The tag on the wire is the alternative's position in the variant, so reordering the
  // alternatives changes the format.
  EXPECT_EQ(bytes.front(), tag);
}

// One small function per tag keeps the optimiser from working on one enormous body.
template <class M, std::size_t I>
[[gnu::noinline]] void round_trip_tag() {
  check_round_trip(test::sample_message<M, I>(true, I), I, true);
  check_round_trip(test::sample_message<M, I>(false, I), I, false);
}

template <class M, std::size_t... I>
void round_trip_every_variant(std::index_sequence<I...>) {
  // A table of function pointers, one per index, which the loop below calls in tag order.
  static constexpr void (*tags[])() = {&round_trip_tag<M, I>...};
  for (auto* f : tags) f();
}

TEST(MessageCodec, EveryServerVariantRoundTripsFullAndEmpty) {
  round_trip_every_variant<ServerMessage>(std::make_index_sequence<std::variant_size_v<ServerMessage>>{});
}

TEST(MessageCodec, EveryClientVariantRoundTripsFullAndEmpty) {
  round_trip_every_variant<ClientMessage>(std::make_index_sequence<std::variant_size_v<ClientMessage>>{});
}

TEST(MessageCodec, ListsOfRecordsShareOneColumnPerField) {
  // Three penalties: the categories in one length column and one text column, each optional
  // field's presence bits in one column of their own, the times in one integer column.
  const ServerMessage m = server::Penalties{{
      {"a", std::nullopt, "e", 1, std::nullopt},
      {"b", "r", std::nullopt, 2, 10},
      {"c", std::nullopt, std::nullopt, 3, std::nullopt},
  }};
  // 1A is the tag and 03 the count. 0A 07 packs three lengths of 1 as bits, followed by the text
  // abc. 02 marks the reason as present in the second record only, with length 01 and r; 01 marks
  // the evidence in the first, with length 01 and e. 06 06 39 holds the times: one byte per value,
  // then four to a byte, where 39 hex is 11 10 01 in binary, or 1, 2, 3 from the low end. Finally
  // 02 06 0A gives the second record its 10.
  EXPECT_EQ(plain(encode_server_payload(m)),
            hex("1A 03 0A 07 61 62 63 02 01 72 01 01 65 06 06 39 02 06 0A"));
}

}  // namespace
}  // namespace orvix::protocol
