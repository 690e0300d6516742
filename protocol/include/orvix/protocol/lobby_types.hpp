// Owns the records and enumerations of the lobby, friends, direct messages and rooms that server
// messages carry. Plain data only; the match types live in match_types.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "orvix/protocol/reflect.hpp"
#include "orvix/protocol/types.hpp"

namespace orvix::protocol {

/// The outcome of a friend request.
ORVIX_ENUM(FriendRequestOutcome, Sent, Accepted, AlreadyFriends, AlreadySent, NotFound, YouBlocked, FriendsFull,
           TargetFull, DailyLimit, Busy);
/// Why a friend action failed.
ORVIX_ENUM(BlockOutcome, NotFound, FriendsFull, BlockListFull, Busy);
/// What became of a direct message.
ORVIX_ENUM(MessageSendOutcome, Delivered, Stored, NotFriend, Muted, InboxFull, Busy);
/// A room's state.
ORVIX_ENUM(RoomStatus, Waiting, Full, InGame);
/// A room's game mode.
ORVIX_ENUM(GameMode, Solo, Score, Vex);
/// How a room forms its teams.
ORVIX_ENUM(TeamMode, Pick, Random);
/// Which rooms a room list shows.
ORVIX_ENUM(RoomListFilter, All, Waiting, Friends);
/// Why the server closed a room around a player.
ORVIX_ENUM(RoomCloseReason, StartTimeout, Idle, AloneLocked, MatchIdle, Maintenance);
/// A team of a room or match; prints A or B.
ORVIX_ENUM(Team, A, B);

namespace lobby_error {
ORVIX_UNIT(InvalidChannel);
ORVIX_UNIT(ChannelFull);
ORVIX_UNIT(LobbyFull);
ORVIX_UNIT(NotInLobby);
ORVIX_UNIT(ChatMuted);
ORVIX_UNIT(Busy);
ORVIX_UNIT(PlayerNotFound);
/// Chat is paused for the player; the delay is a uint16, unlike most `retry_after_s`.
struct ChatTimeout {
  std::uint16_t retry_after_s = 0;
  ORVIX_FIELDS(ChatTimeout, retry_after_s);
};
ORVIX_UNIT(ChatLocked);
}  // namespace lobby_error

/// Why the lobby refused an action (`LobbyRejected`.`reason`).
using LobbyError = std::variant<lobby_error::InvalidChannel, lobby_error::ChannelFull, lobby_error::LobbyFull,
                                lobby_error::NotInLobby, lobby_error::ChatMuted, lobby_error::Busy,
                                lobby_error::PlayerNotFound, lobby_error::ChatTimeout, lobby_error::ChatLocked>;

namespace room_error {
ORVIX_UNIT(NotFound);
ORVIX_UNIT(Full);
ORVIX_UNIT(WrongPassword);
ORVIX_UNIT(AlreadyInRoom);
ORVIX_UNIT(NotInRoom);
ORVIX_UNIT(NoFreeNumber);
ORVIX_UNIT(TitleNotAllowed);
ORVIX_UNIT(InvalidSettings);
ORVIX_UNIT(Busy);
/// Too many tries; the delay is a uint16.
struct TooManyAttempts {
  std::uint16_t retry_after_s = 0;
  ORVIX_FIELDS(TooManyAttempts, retry_after_s);
};
ORVIX_UNIT(InGame);
ORVIX_UNIT(NoQuickMatch);
ORVIX_UNIT(NotRoomEditor);
ORVIX_UNIT(Blocked);
ORVIX_UNIT(CannotKickStaff);
ORVIX_UNIT(BlockedListFull);
ORVIX_UNIT(TeamsDrawn);
ORVIX_UNIT(NotAllReady);
ORVIX_UNIT(TeamsUneven);
ORVIX_UNIT(UnevenRefused);
ORVIX_UNIT(ConsentPending);
ORVIX_UNIT(MatchUnavailable);
ORVIX_UNIT(Maintenance);
ORVIX_UNIT(SpectateUnavailable);
ORVIX_UNIT(SpectatorsFull);
}  // namespace room_error

/// Why a room action was refused (`RoomRejected`.`reason`), 25 variants.
using RoomError =
    std::variant<room_error::NotFound, room_error::Full, room_error::WrongPassword, room_error::AlreadyInRoom,
                 room_error::NotInRoom, room_error::NoFreeNumber, room_error::TitleNotAllowed,
                 room_error::InvalidSettings, room_error::Busy, room_error::TooManyAttempts, room_error::InGame,
                 room_error::NoQuickMatch, room_error::NotRoomEditor, room_error::Blocked,
                 room_error::CannotKickStaff, room_error::BlockedListFull, room_error::TeamsDrawn,
                 room_error::NotAllReady, room_error::TeamsUneven, room_error::UnevenRefused,
                 room_error::ConsentPending, room_error::MatchUnavailable, room_error::Maintenance,
                 room_error::SpectateUnavailable, room_error::SpectatorsFull>;

namespace presence_location {
ORVIX_UNIT(Elsewhere);
struct Lobby {
  std::uint8_t channel = 0;
  ORVIX_FIELDS(Lobby, channel);
};
struct Room {
  std::uint16_t number = 0;
  RoomStatus status{};
  ORVIX_FIELDS(Room, number, status);
};
struct Spectating {
  std::uint16_t number = 0;
  ORVIX_FIELDS(Spectating, number);
};
}  // namespace presence_location

/// Where a friend is.
using PresenceLocation = std::variant<presence_location::Elsewhere, presence_location::Lobby,
                                      presence_location::Room, presence_location::Spectating>;

namespace room_setting {
ORVIX_UNIT(Map);
ORVIX_UNIT(Mode);
ORVIX_UNIT(TeamMode);
ORVIX_UNIT(Size);
/// Tuple-like, holding a robot id.
struct RobotDisabled {
  std::uint16_t robot_id = 0;
  ORVIX_TUPLE(RobotDisabled, robot_id);
};
/// Tuple-like, holding a robot id.
struct RobotEnabled {
  std::uint16_t robot_id = 0;
  ORVIX_TUPLE(RobotEnabled, robot_id);
};
/// Tuple-like, holding the new flag.
struct RandomMode {
  bool enabled = false;
  ORVIX_TUPLE(RandomMode, enabled);
};
}  // namespace room_setting

/// Which setting of a room changed (`RoomSettingNotice`.`kind`).
using RoomSetting = std::variant<room_setting::Map, room_setting::Mode, room_setting::TeamMode, room_setting::Size,
                                 room_setting::RobotDisabled, room_setting::RobotEnabled, room_setting::RandomMode>;

/// One lobby channel.
struct LobbyChannelInfo {
  std::uint8_t id = 0;
  std::uint16_t players = 0;
  std::uint16_t capacity = 0;
  ORVIX_FIELDS(LobbyChannelInfo, id, players, capacity);
};

/// A player as the lobby lists players.
struct LobbyPlayer {
  std::uint32_t id_public = 0;
  std::string nickname;
  PlayerStatus status{};
  std::optional<std::uint16_t> ranking_id;
  std::optional<std::string> clan;
  std::optional<std::uint16_t> country_id;
  std::optional<std::string> country_code;
  bool monthly_donor = false;
  ORVIX_FIELDS(LobbyPlayer, id_public, nickname, status, ranking_id, clan, country_id, country_code, monthly_donor);
};

/// A friend's or a candidate's card.
struct FriendCard {
  std::uint32_t id_public = 0;
  std::string nickname;
  std::optional<std::string> clan;
  std::optional<std::uint16_t> ranking_id;
  std::optional<std::string> country_code;
  ORVIX_FIELDS(FriendCard, id_public, nickname, clan, ranking_id, country_code);
};

/// A friend's card with the friend's presence.
struct FriendInfo {
  FriendCard card;
  bool online = false;
  ORVIX_FIELDS(FriendInfo, card, online);
};

/// An unnamed pair of a friend's public id and location; prints as (42, Lobby { channel: 3 }).
struct FriendLocationEntry {
  std::uint32_t id_public = 0;
  PresenceLocation location;
  ORVIX_UNNAMED(FriendLocationEntry, id_public, location);
};

/// A direct message kept while its addressee was away.
struct OfflineDirectMessage {
  std::uint64_t id = 0;
  std::uint32_t from = 0;
  std::string nickname;
  std::string text;
  std::uint64_t sent_at_unix_s = 0;
  ORVIX_FIELDS(OfflineDirectMessage, id, from, nickname, text, sent_at_unix_s);
};

/// One message of a conversation's history.
struct DirectMessageHistoryEntry {
  std::uint64_t id = 0;
  std::uint32_t from = 0;
  std::string text;
  std::uint64_t sent_at_unix_s = 0;
  ORVIX_FIELDS(DirectMessageHistoryEntry, id, from, text, sent_at_unix_s);
};

/// A room as a room list shows it.
struct RoomSummary {
  std::uint16_t number = 0;
  std::string title;
  std::uint8_t players = 0;
  std::uint8_t capacity = 0;
  bool locked = false;
  RoomStatus status{};
  std::uint8_t team_size = 0;
  GameMode mode{};
  ORVIX_FIELDS(RoomSummary, number, title, players, capacity, locked, status, team_size, mode);
};

/// A room's chosen map.
struct RoomMap {
  std::uint16_t id = 0;
  std::string name;
  std::optional<std::string> description;
  ORVIX_FIELDS(RoomMap, id, name, description);
};

/// The label of a room's mode.
struct RoomModeLabel {
  std::string name;
  std::optional<std::string> description;
  ORVIX_FIELDS(RoomModeLabel, name, description);
};

/// A room's details.
struct RoomInfo {
  RoomSummary summary;
  std::uint32_t owner = 0;
  std::optional<RoomMap> map;
  std::uint8_t map_choices = 0;
  std::optional<RoomModeLabel> mode_label;
  std::uint8_t mode_choices = 0;
  TeamMode team_mode{};
  std::uint8_t team_mode_choices = 0;
  std::vector<std::uint16_t> disabled_robots;
  bool random_mirror = false;
  ORVIX_FIELDS(RoomInfo, summary, owner, map, map_choices, mode_label, mode_choices, team_mode, team_mode_choices,
               disabled_robots, random_mirror);
};

/// A member of a room.
struct RoomPlayer {
  LobbyPlayer info;
  Team team{};
  bool ready = false;
  std::uint16_t robot_id = 0;
  ORVIX_FIELDS(RoomPlayer, info, team, ready, robot_id);
};

/// A room member as a peek at the room shows it.
struct RoomMemberCard {
  std::string nickname;
  std::optional<std::uint16_t> ranking_id;
  std::optional<std::string> clan;
  std::optional<std::string> country_code;
  ORVIX_FIELDS(RoomMemberCard, nickname, ranking_id, clan, country_code);
};

/// A player on a room's blocked list.
struct RoomBlockedPlayer {
  std::uint32_t id_public = 0;
  std::string nickname;
  ORVIX_FIELDS(RoomBlockedPlayer, id_public, nickname);
};

/// A member's round-trip time.
struct RoomPing {
  std::uint32_t id_public = 0;
  std::uint16_t ms = 0;
  ORVIX_FIELDS(RoomPing, id_public, ms);
};

/// One robot that a player can choose.
struct RobotInfo {
  std::uint16_t id = 0;
  std::string name;
  std::optional<std::string> description;
  bool available = false;
  ORVIX_FIELDS(RobotInfo, id, name, description, available);
};

}  // namespace orvix::protocol
