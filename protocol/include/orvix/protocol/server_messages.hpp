// Owns the declaration of `ServerMessage`, the server-to-client enumeration of 120 variants, each
// a plain struct whose fields are listed in wire order. Codec and log form are generic elsewhere.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "orvix/protocol/lobby_types.hpp"
#include "orvix/protocol/match_types.hpp"
#include "orvix/protocol/message_variant.hpp"
#include "orvix/protocol/reflect.hpp"
#include "orvix/protocol/types.hpp"
#include "orvix/secret_string.hpp"

// The variants live in their own namespace because four of them share the name of the record they
// carry (`MyInfo`, `MyProfile`, `PlayerInfo`, `PlayerCard`) and one that of `ServerInfo`.
namespace orvix::protocol::server {

// Session, account and maintenance messages, and the tags of every other area, in tag order.

/// The hello was accepted.
struct HelloAck {
  std::uint64_t server_time_ms = 0;
  std::uint16_t heartbeat_secs = 0;
  ORVIX_FIELDS(HelloAck, server_time_ms, heartbeat_secs);
};

/// The hello was refused.
struct Rejected {
  RejectReason reason;
  ORVIX_FIELDS(Rejected, reason);
};

/// A sign-in code was e-mailed.
ORVIX_UNIT(LoginCodeSent);

/// A sign-in step succeeded; the two tokens are credentials.
struct AuthOk {
  std::uint32_t id_public = 0;
  std::string nickname;
  PlayerStatus status{};
  SecretString access_token;
  SecretString refresh_token;
  std::uint32_t access_expires_in = 0;
  ORVIX_FIELDS(AuthOk, id_public, nickname, status, access_token, refresh_token, access_expires_in);
};

/// A sign-in step was refused.
struct AuthFailed {
  AuthError reason;
  std::uint32_t retry_after_s = 0;
  ORVIX_FIELDS(AuthFailed, reason, retry_after_s);
};

/// Keep-alive that the client answers with the same nonce.
struct Ping {
  std::uint64_t nonce = 0;
  std::uint64_t server_time_ms = 0;
  ORVIX_FIELDS(Ping, nonce, server_time_ms);
};

/// The answer to a client's keep-alive.
struct Pong {
  std::uint64_t nonce = 0;
  ORVIX_FIELDS(Pong, nonce);
};

/// The server ended the session.
struct Kicked {
  DisconnectReason reason{};
  ORVIX_FIELDS(Kicked, reason);
};

/// One chunk of the launcher's background image.
struct LauncherBackgroundChunk {
  std::array<std::uint8_t, 32> sha256;
  std::uint32_t total_len = 0;
  std::uint32_t offset = 0;
  std::vector<std::uint8_t> data;
  ORVIX_FIELDS(LauncherBackgroundChunk, sha256, total_len, offset, data);
};

/// The cached background image is current.
ORVIX_UNIT(LauncherBackgroundNotModified);

/// There is no background image.
ORVIX_UNIT(LauncherBackgroundUnavailable);

/// The lobby's channels.
struct LobbyChannelList {
  std::vector<LobbyChannelInfo> channels;
  ORVIX_FIELDS(LobbyChannelList, channels);
};

/// The player joined a lobby channel.
struct LobbyJoined {
  std::uint8_t channel = 0;
  std::vector<LobbyPlayer> players;
  ORVIX_FIELDS(LobbyJoined, channel, players);
};

/// Players who joined or left the channel.
struct LobbyPresence {
  std::vector<LobbyPlayer> joined;
  std::vector<std::uint32_t> left;
  ORVIX_FIELDS(LobbyPresence, joined, left);
};

/// A lobby chat line.
struct LobbyChatMessage {
  std::uint32_t from = 0;
  std::string nickname;
  PlayerStatus status{};
  std::string text;
  ORVIX_FIELDS(LobbyChatMessage, from, nickname, status, text);
};

/// The lobby refused an action.
struct LobbyRejected {
  LobbyError reason;
  ORVIX_FIELDS(LobbyRejected, reason);
};

/// Another player's public profile.
struct PlayerProfile {
  PublicProfile profile;
  ORVIX_FIELDS(PlayerProfile, profile);
};

/// The player's own summary.
struct MyInfo {
  protocol::MyInfo info;
  ORVIX_FIELDS(MyInfo, info);
};

/// The remaining time of a chat ban.
struct CommBanStatus {
  std::optional<std::uint32_t> remaining_s;
  ORVIX_FIELDS(CommBanStatus, remaining_s);
};

/// The server is in maintenance.
struct Maintenance {
  std::optional<std::string> message;
  ORVIX_FIELDS(Maintenance, message);
};

/// A notice to every player.
struct GlobalNotice {
  std::optional<std::string> sender;
  std::string text;
  ORVIX_FIELDS(GlobalNotice, sender, text);
};

/// The server's load.
struct ServerInfo {
  protocol::ServerInfo info;
  ORVIX_FIELDS(ServerInfo, info);
};

/// An administrator's player search.
struct AdminPlayerList {
  std::vector<AdminPlayerEntry> entries;
  std::uint32_t total_found = 0;
  ORVIX_FIELDS(AdminPlayerList, entries, total_found);
};

/// An administrator's clan lookup.
struct AdminClan {
  std::optional<AdminClanEntry> clan;
  ORVIX_FIELDS(AdminClan, clan);
};

/// The result of an administrator action.
struct AdminResult {
  AdminAction action{};
  std::optional<std::uint32_t> id_public;
  std::optional<std::string> nickname;
  std::optional<std::string> error;
  ORVIX_FIELDS(AdminResult, action, id_public, nickname, error);
};

/// The sign-in code was e-mailed again.
ORVIX_UNIT(LoginCodeResent);

/// The penalties on the account.
struct Penalties {
  std::vector<Penalty> penalties;
  ORVIX_FIELDS(Penalties, penalties);
};

/// One page of the ranking.
struct Ranking {
  RankingPage page;
  ORVIX_FIELDS(Ranking, page);
};

/// The whole friends list.
struct FriendsSnapshot {
  std::vector<FriendInfo> friends;
  std::vector<FriendCard> requests;
  std::vector<std::uint32_t> sent;
  std::vector<std::uint32_t> blocked;
  ORVIX_FIELDS(FriendsSnapshot, friends, requests, sent, blocked);
};

/// Candidates for a friend request.
struct FriendSearchResult {
  std::uint32_t seq = 0;
  std::vector<FriendCard> entries;
  ORVIX_FIELDS(FriendSearchResult, seq, entries);
};

/// The outcome of a friend request.
struct FriendRequestResult {
  std::uint32_t id_public = 0;
  FriendRequestOutcome outcome{};
  ORVIX_FIELDS(FriendRequestResult, id_public, outcome);
};

/// Someone asked to be a friend.
struct FriendRequestReceived {
  FriendCard from;
  ORVIX_FIELDS(FriendRequestReceived, from);
};

/// A friend request was withdrawn.
struct FriendRequestRemoved {
  std::uint32_t id_public = 0;
  ORVIX_FIELDS(FriendRequestRemoved, id_public);
};

/// A new friend.
struct FriendAdded {
  FriendInfo friend_;
  ORVIX_FIELDS(FriendAdded, friend_);
};

/// A friend was removed.
struct FriendRemoved {
  std::uint32_t id_public = 0;
  ORVIX_FIELDS(FriendRemoved, id_public);
};

/// A friend came online or went offline.
struct FriendPresence {
  std::uint32_t id_public = 0;
  bool online = false;
  ORVIX_FIELDS(FriendPresence, id_public, online);
};

/// A friend action failed.
struct FriendActionFailed {
  std::uint32_t id_public = 0;
  BlockOutcome error{};
  ORVIX_FIELDS(FriendActionFailed, id_public, error);
};

/// A player was blocked or unblocked.
struct PlayerBlockChanged {
  std::uint32_t id_public = 0;
  bool blocked = false;
  ORVIX_FIELDS(PlayerBlockChanged, id_public, blocked);
};

/// A direct message.
struct DirectMessage {
  std::uint32_t from = 0;
  std::string nickname;
  std::string text;
  ORVIX_FIELDS(DirectMessage, from, nickname, text);
};

/// What became of a sent direct message.
struct DirectMessageResult {
  std::uint32_t to = 0;
  std::uint32_t client_seq = 0;
  MessageSendOutcome outcome{};
  ORVIX_FIELDS(DirectMessageResult, to, client_seq, outcome);
};

/// Direct messages kept while away.
struct DirectMessagesOffline {
  std::vector<OfflineDirectMessage> messages;
  bool more = false;
  ORVIX_FIELDS(DirectMessagesOffline, messages, more);
};

/// The friends list could not be loaded.
ORVIX_UNIT(FriendsLoadFailed);

/// A friend's card changed.
struct FriendUpdated {
  FriendCard card;
  ORVIX_FIELDS(FriendUpdated, card);
};

/// A friend request was settled.
struct FriendRequestCleared {
  std::uint32_t id_public = 0;
  ORVIX_FIELDS(FriendRequestCleared, id_public);
};

/// Part of a conversation's history.
struct DirectMessageHistory {
  std::uint32_t with = 0;
  std::optional<std::uint64_t> before_id;
  std::vector<DirectMessageHistoryEntry> messages;
  bool more = false;
  ORVIX_FIELDS(DirectMessageHistory, with, before_id, messages, more);
};

/// The player joined a room.
struct RoomJoined {
  RoomInfo room;
  std::vector<RoomPlayer> players;
  ORVIX_FIELDS(RoomJoined, room, players);
};

/// Members who joined or left the room.
struct RoomPresence {
  std::vector<RoomPlayer> joined;
  std::vector<std::uint32_t> left;
  std::uint32_t owner = 0;
  ORVIX_FIELDS(RoomPresence, joined, left, owner);
};

/// A room action was refused.
struct RoomRejected {
  RoomError reason;
  ORVIX_FIELDS(RoomRejected, reason);
};

/// One page of the room list.
struct RoomList {
  std::uint16_t page = 0;
  std::uint16_t page_count = 0;
  RoomListFilter filter{};
  std::uint16_t total = 0;
  std::vector<RoomSummary> rooms;
  ORVIX_FIELDS(RoomList, page, page_count, filter, total, rooms);
};

/// A look at one room.
struct RoomPeeked {
  std::uint16_t number = 0;
  std::optional<RoomSummary> room;
  ORVIX_FIELDS(RoomPeeked, number, room);
};

/// The outcome of a player report.
struct ReportResult {
  ReportOutcome outcome;
  ORVIX_FIELDS(ReportResult, outcome);
};

/// The player's own profile.
struct MyProfile {
  protocol::MyProfile profile;
  ORVIX_FIELDS(MyProfile, profile);
};

/// The nickname was changed.
struct NicknameChanged {
  std::string nickname;
  std::optional<std::uint32_t> next_change_in_s;
  ORVIX_FIELDS(NicknameChanged, nickname, next_change_in_s);
};

/// A nickname change was refused.
struct NicknameRejected {
  NicknameRejectReason reason{};
  std::uint32_t retry_after_s = 0;
  ORVIX_FIELDS(NicknameRejected, reason, retry_after_s);
};

/// A player's details.
struct PlayerInfo {
  protocol::PlayerInfo info;
  ORVIX_FIELDS(PlayerInfo, info);
};

/// The lobby chat was locked or unlocked.
struct LobbyChatLock {
  bool locked = false;
  ORVIX_FIELDS(LobbyChatLock, locked);
};

/// The locked lobby channels.
struct AdminLobbyChatLocks {
  std::vector<std::uint8_t> locked;
  std::uint8_t channels = 0;
  ORVIX_FIELDS(AdminLobbyChatLocks, locked, channels);
};

/// The members of a room; absent and empty differ.
struct RoomMembers {
  std::uint16_t number = 0;
  std::optional<std::vector<RoomMemberCard>> players;
  ORVIX_FIELDS(RoomMembers, number, players);
};

/// Rooms where friends are.
struct RoomFriendMarks {
  std::vector<std::uint16_t> rooms;
  ORVIX_FIELDS(RoomFriendMarks, rooms);
};

/// The player's settings as JSON text.
struct Settings {
  std::string json;
  ORVIX_FIELDS(Settings, json);
};

/// The robots a player can choose.
struct Robots {
  std::vector<RobotInfo> robots;
  ORVIX_FIELDS(Robots, robots);
};

/// The player was kicked from a room.
struct RoomKicked {
  std::uint16_t number = 0;
  ORVIX_FIELDS(RoomKicked, number);
};

/// A room's blocked players.
struct RoomBlockedList {
  std::vector<RoomBlockedPlayer> players;
  ORVIX_FIELDS(RoomBlockedList, players);
};

/// A room chat line.
struct RoomChatMessage {
  std::uint32_t from = 0;
  std::string nickname;
  PlayerStatus status{};
  std::string text;
  bool team = false;
  ORVIX_FIELDS(RoomChatMessage, from, nickname, status, text, team);
};

/// A member was kicked.
struct RoomKickNotice {
  std::uint32_t id_public = 0;
  std::string by;
  ORVIX_FIELDS(RoomKickNotice, id_public, by);
};

/// The members who are ready.
struct RoomReadyStates {
  std::vector<std::uint32_t> ready;
  ORVIX_FIELDS(RoomReadyStates, ready);
};

/// The start countdown, or its end.
struct RoomStartCountdown {
  std::optional<std::uint32_t> remaining_ms;
  ORVIX_FIELDS(RoomStartCountdown, remaining_ms);
};

/// Asks to start with uneven teams.
struct RoomStartConsentAsk {
  std::uint8_t larger = 0;
  std::uint8_t smaller = 0;
  std::uint16_t timeout_s = 0;
  ORVIX_FIELDS(RoomStartConsentAsk, larger, smaller, timeout_s);
};

/// The start question was closed.
ORVIX_UNIT(RoomStartConsentClosed);

/// A member refused to start.
struct RoomStartRefused {
  std::string nickname;
  ORVIX_FIELDS(RoomStartRefused, nickname);
};

/// The room closed around the player.
struct RoomEvicted {
  std::uint16_t number = 0;
  RoomCloseReason reason{};
  ORVIX_FIELDS(RoomEvicted, number, reason);
};

/// A crash report was received.
struct CrashReportAck {
  std::array<std::uint8_t, 16> report_id;
  ORVIX_FIELDS(CrashReportAck, report_id);
};

/// A match began.
struct MatchStarted {
  std::uint16_t map_id = 0;
  std::vector<MatchPlayer> players;
  std::vector<MatchCrater> craters;
  std::uint16_t turn_s = 0;
  std::vector<MatchEventKind> events;
  ORVIX_FIELDS(MatchStarted, map_id, players, craters, turn_s, events);
};

/// A new turn.
struct MatchTurn {
  std::uint16_t turn = 0;
  std::uint32_t id_public = 0;
  std::uint16_t wind_angle = 0;
  std::uint8_t wind_power = 0;
  std::uint32_t remaining_ms = 0;
  std::int32_t shield = 0;
  std::uint16_t round = 0;
  std::uint8_t round_turns_left = 0;
  std::vector<MatchMapObject> objects;
  MatchSatellite satellite;
  std::uint32_t elapsed_ms = 0;
  bool final_countdown = false;
  std::optional<std::int32_t> next_object_x;
  ORVIX_FIELDS(MatchTurn, turn, id_public, wind_angle, wind_power, remaining_ms, shield, round, round_turns_left, objects, satellite, elapsed_ms, final_countdown, next_object_x);
};

/// The whole outcome of one shot.
struct MatchShotResolved {
  MatchShotResult result;
  ORVIX_TUPLE(MatchShotResolved, result);
};

/// A player passed the turn.
struct MatchPassed {
  std::uint16_t turn = 0;
  std::uint32_t id_public = 0;
  std::int64_t delay = 0;
  bool timeout = false;
  std::uint8_t special_wait = 0;
  ORVIX_FIELDS(MatchPassed, turn, id_public, delay, timeout, special_wait);
};

/// The match ended.
struct MatchEnded {
  std::optional<Team> winner;
  std::vector<MatchStats> stats;
  std::vector<MatchMvp> mvps;
  ORVIX_FIELDS(MatchEnded, winner, stats, mvps);
};

/// A shot was refused.
struct MatchRejected {
  std::uint32_t seq = 0;
  ShotRejection reason{};
  ORVIX_FIELDS(MatchRejected, seq, reason);
};

/// The players' loading progress.
struct MatchLoading {
  std::vector<MatchLoad> players;
  ORVIX_FIELDS(MatchLoading, players);
};

/// Every player has loaded.
ORVIX_UNIT(MatchLoaded);

/// The members' round-trip times.
struct RoomPings {
  std::vector<RoomPing> pings;
  ORVIX_FIELDS(RoomPings, pings);
};

/// A robot moved.
struct MatchMoved {
  std::uint32_t id_public = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  Facing facing{};
  std::uint8_t moves_left = 0;
  bool alive = false;
  bool falling = false;
  ORVIX_FIELDS(MatchMoved, id_public, x, y, facing, moves_left, alive, falling);
};

/// A player's short card.
struct PlayerCard {
  protocol::PlayerCard card;
  ORVIX_FIELDS(PlayerCard, card);
};

/// A robot aimed.
struct MatchAimed {
  std::uint32_t id_public = 0;
  std::uint8_t aim = 0;
  ORVIX_FIELDS(MatchAimed, id_public, aim);
};

/// The newest news item, if any.
struct LatestNews {
  std::optional<NewsMarker> latest;
  ORVIX_FIELDS(LatestNews, latest);
};

/// A robot turned.
struct MatchFaced {
  std::uint32_t id_public = 0;
  Facing facing{};
  ORVIX_FIELDS(MatchFaced, id_public, facing);
};

/// A player left the match.
struct MatchPlayerOut {
  std::uint32_t id_public = 0;
  PlayerOutReason reason{};
  ORVIX_FIELDS(MatchPlayerOut, id_public, reason);
};

/// The result screen was closed.
ORVIX_UNIT(RoomResultClosed);

/// A dual shot changed state.
struct MatchDualChanged {
  std::uint32_t id_public = 0;
  ArmState dual{};
  std::uint8_t dual_left = 0;
  ORVIX_FIELDS(MatchDualChanged, id_public, dual, dual_left);
};

/// Where an administrator notice went.
struct AdminNoticeResult {
  NoticeTarget target;
  bool delivered = false;
  ORVIX_FIELDS(AdminNoticeResult, target, delivered);
};

/// A kill streak announced to everyone.
struct KillAnnounce {
  KillStreak kind{};
  std::string nickname;
  std::optional<std::string> clan;
  std::uint16_t room = 0;
  ORVIX_FIELDS(KillAnnounce, kind, nickname, clan, room);
};

/// The registration code was right; the ticket is a credential.
struct RegistrationCodeVerified {
  SecretString ticket;
  std::uint32_t expires_in_s = 0;
  ORVIX_FIELDS(RegistrationCodeVerified, ticket, expires_in_s);
};

/// The password was reset.
ORVIX_UNIT(PasswordResetDone);

/// This computer is blocked.
ORVIX_UNIT(HardwareBlocked);

/// A ban was applied to the account.
struct BanApplied {
  BanType ban_type{};
  std::vector<Penalty> penalties;
  ORVIX_FIELDS(BanApplied, ban_type, penalties);
};

/// A player was banned.
struct PlayerBanned {
  std::string nickname;
  std::optional<std::string> clan;
  ReportCategory category{};
  std::optional<std::string> reason;
  ORVIX_FIELDS(PlayerBanned, nickname, clan, category, reason);
};

/// An anti-cheat report was received.
struct AnticheatReportAck {
  std::array<std::uint8_t, 16> report_id;
  bool screenshot = false;
  ORVIX_FIELDS(AnticheatReportAck, report_id, screenshot);
};

/// A room setting changed.
struct RoomSettingNotice {
  RoomSetting kind;
  ORVIX_FIELDS(RoomSettingNotice, kind);
};

/// Maintenance begins soon.
struct MaintenanceScheduled {
  std::uint32_t secs_left = 0;
  bool emergency = false;
  ORVIX_FIELDS(MaintenanceScheduled, secs_left, emergency);
};

/// The scheduled maintenance was called off.
ORVIX_UNIT(MaintenanceCanceled);

/// The answer to a status query.
struct ServerStatus {
  bool maintenance = false;
  ORVIX_FIELDS(ServerStatus, maintenance);
};

/// The simulator was switched.
struct AdminSimulatorState {
  bool enabled = false;
  ORVIX_FIELDS(AdminSimulatorState, enabled);
};

/// A player was disconnected.
struct PlayerDisconnected {
  std::string nickname;
  std::optional<std::string> clan;
  std::string by;
  ORVIX_FIELDS(PlayerDisconnected, nickname, clan, by);
};

/// The stages of the ranking.
struct RankingStages {
  std::vector<RankingStageInfo> stages;
  ORVIX_FIELDS(RankingStages, stages);
};

/// Robots were allowed or barred in a room.
struct AdminRoomBotsState {
  std::uint16_t room = 0;
  bool allowed = false;
  ORVIX_FIELDS(AdminRoomBotsState, room, allowed);
};

/// An invitation to a room.
struct RoomInvite {
  std::uint32_t invite_id = 0;
  std::string nickname;
  ORVIX_FIELDS(RoomInvite, invite_id, nickname);
};

/// An invitation was withdrawn.
struct RoomInviteGone {
  std::string nickname;
  ORVIX_FIELDS(RoomInviteGone, nickname);
};

/// The robots in the room.
struct RoomBots {
  std::vector<std::uint32_t> bots;
  ORVIX_FIELDS(RoomBots, bots);
};

/// The answer to an avatar request.
struct AvatarReply {
  AvatarOutcome outcome;
  ORVIX_TUPLE(AvatarReply, outcome);
};

/// One chunk of a player's avatar.
struct AvatarImage {
  std::uint32_t id_public = 0;
  std::uint32_t version = 0;
  std::uint16_t index = 0;
  std::uint16_t total = 0;
  std::vector<std::uint8_t> data;
  ORVIX_FIELDS(AvatarImage, id_public, version, index, total, data);
};

/// A member's robots.
struct RoomMemberBots {
  std::uint16_t number = 0;
  std::vector<std::uint8_t> bots;
  ORVIX_FIELDS(RoomMemberBots, number, bots);
};

/// A robot choice was accepted or not.
struct RoomRobotPicked {
  std::uint16_t robot_id = 0;
  bool accepted = false;
  ORVIX_FIELDS(RoomRobotPicked, robot_id, accepted);
};

/// The score of a points match.
struct MatchScore {
  std::uint16_t points_a = 0;
  std::uint16_t points_b = 0;
  std::uint16_t limit = 0;
  ORVIX_FIELDS(MatchScore, points_a, points_b, limit);
};

/// A robot will respawn.
struct MatchRespawnQueued {
  std::uint32_t id_public = 0;
  std::uint16_t turn = 0;
  std::uint16_t x = 0;
  ORVIX_FIELDS(MatchRespawnQueued, id_public, turn, x);
};

/// A robot respawned.
struct MatchRespawned {
  std::uint32_t id_public = 0;
  std::uint16_t from_x = 0;
  std::uint16_t wind_angle = 0;
  std::uint8_t wind_power = 0;
  std::uint16_t steps = 0;
  bool alive = false;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t hp = 0;
  std::int32_t shield = 0;
  std::int64_t delay = 0;
  ORVIX_FIELDS(MatchRespawned, id_public, from_x, wind_angle, wind_power, steps, alive, x, y, hp, shield, delay);
};

/// Where the friends are.
struct FriendLocations {
  std::vector<FriendLocationEntry> entries;
  ORVIX_FIELDS(FriendLocations, entries);
};

/// A friend moved.
struct FriendLocationChanged {
  std::uint32_t id_public = 0;
  PresenceLocation location;
  ORVIX_FIELDS(FriendLocationChanged, id_public, location);
};

/// The player watches a room.
struct RoomSpectating {
  RoomInfo room;
  std::vector<RoomPlayer> players;
  ORVIX_FIELDS(RoomSpectating, room, players);
};

/// Watching a room ended.
struct RoomSpectateEnded {
  std::uint16_t number = 0;
  ORVIX_FIELDS(RoomSpectateEnded, number);
};

/// A room can or cannot be watched.
struct RoomSpectatable {
  std::uint16_t number = 0;
  bool spectatable = false;
  ORVIX_FIELDS(RoomSpectatable, number, spectatable);
};

}  // namespace orvix::protocol::server

namespace orvix::protocol {

/// Every message the server sends; a variant's tag is its index, which opens the payload.
using ServerMessage = MessageVariant<
    server::HelloAck, server::Rejected, server::LoginCodeSent, server::AuthOk, server::AuthFailed,
    server::Ping, server::Pong, server::Kicked, server::LauncherBackgroundChunk,
    server::LauncherBackgroundNotModified, server::LauncherBackgroundUnavailable, server::LobbyChannelList,
    server::LobbyJoined, server::LobbyPresence, server::LobbyChatMessage, server::LobbyRejected,
    server::PlayerProfile, server::MyInfo, server::CommBanStatus, server::Maintenance, server::GlobalNotice,
    server::ServerInfo, server::AdminPlayerList, server::AdminClan, server::AdminResult,
    server::LoginCodeResent, server::Penalties, server::Ranking, server::FriendsSnapshot,
    server::FriendSearchResult, server::FriendRequestResult, server::FriendRequestReceived,
    server::FriendRequestRemoved, server::FriendAdded, server::FriendRemoved, server::FriendPresence,
    server::FriendActionFailed, server::PlayerBlockChanged, server::DirectMessage,
    server::DirectMessageResult, server::DirectMessagesOffline, server::FriendsLoadFailed,
    server::FriendUpdated, server::FriendRequestCleared, server::DirectMessageHistory, server::RoomJoined,
    server::RoomPresence, server::RoomRejected, server::RoomList, server::RoomPeeked, server::ReportResult,
    server::MyProfile, server::NicknameChanged, server::NicknameRejected, server::PlayerInfo,
    server::LobbyChatLock, server::AdminLobbyChatLocks, server::RoomMembers, server::RoomFriendMarks,
    server::Settings, server::Robots, server::RoomKicked, server::RoomBlockedList, server::RoomChatMessage,
    server::RoomKickNotice, server::RoomReadyStates, server::RoomStartCountdown, server::RoomStartConsentAsk,
    server::RoomStartConsentClosed, server::RoomStartRefused, server::RoomEvicted, server::CrashReportAck,
    server::MatchStarted, server::MatchTurn, server::MatchShotResolved, server::MatchPassed,
    server::MatchEnded, server::MatchRejected, server::MatchLoading, server::MatchLoaded, server::RoomPings,
    server::MatchMoved, server::PlayerCard, server::MatchAimed, server::LatestNews, server::MatchFaced,
    server::MatchPlayerOut, server::RoomResultClosed, server::MatchDualChanged, server::AdminNoticeResult,
    server::KillAnnounce, server::RegistrationCodeVerified, server::PasswordResetDone,
    server::HardwareBlocked, server::BanApplied, server::PlayerBanned, server::AnticheatReportAck,
    server::RoomSettingNotice, server::MaintenanceScheduled, server::MaintenanceCanceled,
    server::ServerStatus, server::AdminSimulatorState, server::PlayerDisconnected, server::RankingStages,
    server::AdminRoomBotsState, server::RoomInvite, server::RoomInviteGone, server::RoomBots,
    server::AvatarReply, server::AvatarImage, server::RoomMemberBots, server::RoomRobotPicked,
    server::MatchScore, server::MatchRespawnQueued, server::MatchRespawned, server::FriendLocations,
    server::FriendLocationChanged, server::RoomSpectating, server::RoomSpectateEnded, server::RoomSpectatable>;

static_assert(std::variant_size_v<ServerMessage> == 120);

}  // namespace orvix::protocol
