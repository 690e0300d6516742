// Owns the records and enumerations of accounts, sessions, penalties, profiles, rankings, news and
// administration that server messages carry. Plain data only: codecs and log form are generic.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "orvix/protocol/reflect.hpp"

namespace orvix::protocol {

// Fieldless enumerations. The number of variants is part of the wire format.

/// Why the server ended a session (`Kicked`.`reason`).
ORVIX_ENUM(DisconnectReason, Timeout, ProtocolViolation, RateLimited, DuplicateLogin, ServerShutdown, Banned,
           SlowConsumer, Logout, AdminKick, CommBanBypass, Maintenance);
/// A player's standing on the server.
ORVIX_ENUM(PlayerStatus, Normal, Vip, CommBanned, Analysis, Moderator, Admin);
/// The kind of ban that was just applied (`BanApplied`.`ban_type`).
ORVIX_ENUM(BanType, Banned, BannedPermanent, CommBan, Analysis, HardwareBlocked);
/// Category of a player report (`PlayerBanned`.`category`).
ORVIX_ENUM(ReportCategory, Hack, Offense, Prejudice, Racism, Xenophobia, Sexism, Fatphobia, Religious, Spam,
           InappropriateName, ForbiddenSale, Impersonation);
/// Why a nickname change was refused.
ORVIX_ENUM(NicknameRejectReason, Length, Spacing, Charset, Banned, Reserved, Taken, Cooldown, Unchanged, Busy);
/// The administrator action that `AdminResult` answers.
ORVIX_ENUM(AdminAction, Disconnect, RenamePlayer, Ban, Alias, ProfileUpdate, ProfileShow, SetBalance);
/// A profile's gender, when the player gave one.
ORVIX_ENUM(Gender, Male, Female, NotInformed);

// Enumerations with data: one struct per variant, in tag order.

namespace auth_error {
ORVIX_UNIT(InvalidEmail);
ORVIX_UNIT(UnauthorizedDomain);
ORVIX_UNIT(InvalidCredentials);
ORVIX_UNIT(RateLimited);
ORVIX_UNIT(AccountLocked);
/// The account is banned; absent `until_unix_s` means without end.
struct Banned {
  std::optional<std::uint64_t> until_unix_s;
  ORVIX_FIELDS(Banned, until_unix_s);
};
ORVIX_UNIT(SessionExpired);
ORVIX_UNIT(ServiceUnavailable);
ORVIX_UNIT(Internal);
ORVIX_UNIT(EmailNotRegistered);
ORVIX_UNIT(EmailAlreadyRegistered);
ORVIX_UNIT(AccountUnderReview);
ORVIX_UNIT(CodeExpired);
ORVIX_UNIT(WeakPassword);
ORVIX_UNIT(PasswordRequired);
ORVIX_UNIT(RegistrationExpired);
ORVIX_UNIT(MachineInUse);
ORVIX_UNIT(HardwareUnderReview);
}  // namespace auth_error

/// Why a sign-in step was refused (`AuthFailed`.`reason`), 18 variants.
using AuthError =
    std::variant<auth_error::InvalidEmail, auth_error::UnauthorizedDomain, auth_error::InvalidCredentials,
                 auth_error::RateLimited, auth_error::AccountLocked, auth_error::Banned, auth_error::SessionExpired,
                 auth_error::ServiceUnavailable, auth_error::Internal, auth_error::EmailNotRegistered,
                 auth_error::EmailAlreadyRegistered, auth_error::AccountUnderReview, auth_error::CodeExpired,
                 auth_error::WeakPassword, auth_error::PasswordRequired, auth_error::RegistrationExpired,
                 auth_error::MachineInUse, auth_error::HardwareUnderReview>;

namespace reject_reason {
/// The server speaks another protocol version, given here.
struct VersionMismatch {
  std::uint16_t server_version = 0;
  ORVIX_FIELDS(VersionMismatch, server_version);
};
ORVIX_UNIT(ServerFull);
ORVIX_UNIT(Maintenance);
}  // namespace reject_reason

/// Why the server refused a hello (`Rejected`.`reason`).
using RejectReason = std::variant<reject_reason::VersionMismatch, reject_reason::ServerFull, reject_reason::Maintenance>;

namespace report_outcome {
struct Sent {
  std::uint64_t ticket = 0;
  ORVIX_FIELDS(Sent, ticket);
};
struct DailyLimit {
  std::uint32_t retry_after_s = 0;
  ORVIX_FIELDS(DailyLimit, retry_after_s);
};
ORVIX_UNIT(EmptyText);
ORVIX_UNIT(Busy);
ORVIX_UNIT(TooShort);
}  // namespace report_outcome

/// The outcome of a player report (`ReportResult`.`outcome`).
using ReportOutcome = std::variant<report_outcome::Sent, report_outcome::DailyLimit, report_outcome::EmptyText,
                                   report_outcome::Busy, report_outcome::TooShort>;

namespace avatar_error {
ORVIX_UNIT(NotAllowed);
ORVIX_UNIT(TooLarge);
ORVIX_UNIT(InvalidImage);
struct Cooldown {
  std::uint16_t secs = 0;
  ORVIX_FIELDS(Cooldown, secs);
};
ORVIX_UNIT(Busy);
ORVIX_UNIT(Storage);
}  // namespace avatar_error

/// Why an avatar upload was refused; carried only inside `AvatarOutcome`.
using AvatarError = std::variant<avatar_error::NotAllowed, avatar_error::TooLarge, avatar_error::InvalidImage,
                                 avatar_error::Cooldown, avatar_error::Busy, avatar_error::Storage>;

namespace avatar_outcome {
ORVIX_UNIT(Ready);
struct Saved {
  std::uint32_t version = 0;
  ORVIX_FIELDS(Saved, version);
};
ORVIX_UNIT(Removed);
/// Tuple-like: prints as Rejected(TooLarge).
struct Rejected {
  AvatarError error;
  ORVIX_TUPLE(Rejected, error);
};
}  // namespace avatar_outcome

/// The answer to an avatar request (`AvatarReply`).
using AvatarOutcome =
    std::variant<avatar_outcome::Ready, avatar_outcome::Saved, avatar_outcome::Removed, avatar_outcome::Rejected>;

namespace notice_target {
/// A lobby channel id.
struct Channel {
  std::uint8_t id = 0;
  ORVIX_TUPLE(Channel, id);
};
/// A room number.
struct Room {
  std::uint16_t number = 0;
  ORVIX_TUPLE(Room, number);
};
}  // namespace notice_target

/// Where an administrator notice went (`AdminNoticeResult`.`target`).
using NoticeTarget = std::variant<notice_target::Channel, notice_target::Room>;

// Records.

/// One penalty on an account; an absent `ban_until_unix_s` means it does not end.
struct Penalty {
  std::string category;
  std::optional<std::string> reason;
  std::optional<std::string> evidence;
  std::uint64_t created_at_unix_s = 0;
  std::optional<std::uint64_t> ban_until_unix_s;
  ORVIX_FIELDS(Penalty, category, reason, evidence, created_at_unix_s, ban_until_unix_s);
};

/// The server's load and maintenance note.
struct ServerInfo {
  std::uint64_t online_since_unix_s = 0;
  std::uint32_t online = 0;
  std::uint32_t in_lobby = 0;
  std::optional<std::string> maintenance;
  ORVIX_FIELDS(ServerInfo, online_since_unix_s, online, in_lobby, maintenance);
};

/// The signed-in player's own summary.
struct MyInfo {
  std::uint32_t id_public = 0;
  std::string nickname;
  std::optional<std::string> clan;
  std::optional<std::uint32_t> ranking_position;
  std::uint32_t points = 0;
  std::uint32_t gold = 0;
  std::uint32_t cash = 0;
  ORVIX_FIELDS(MyInfo, id_public, nickname, clan, ranking_position, points, gold, cash);
};

/// Which parts of a profile others may see.
struct ProfileShow {
  bool name = false;
  bool country = false;
  bool state = false;
  bool city = false;
  ORVIX_FIELDS(ProfileShow, name, country, state, city);
};

/// The signed-in player's own profile.
struct MyProfile {
  std::optional<std::string> first_name;
  std::optional<std::string> last_name;
  std::optional<std::string> country_code;
  std::optional<std::string> state_code;
  std::optional<std::string> city;
  ProfileShow show;
  std::optional<std::uint32_t> nickname_change_in_s;
  ORVIX_FIELDS(MyProfile, first_name, last_name, country_code, state_code, city, show, nickname_change_in_s);
};

/// A player's details as a profile page shows them.
struct PlayerInfo {
  std::uint32_t id_public = 0;
  std::string nickname;
  PlayerStatus status{};
  std::optional<std::string> clan;
  std::optional<std::uint16_t> ranking_id;
  std::uint32_t points = 0;
  std::optional<std::uint32_t> gold;
  std::optional<std::uint32_t> cash;
  std::optional<std::string> first_name;
  std::optional<std::string> last_name;
  std::optional<std::string> country_code;
  std::optional<std::string> state_code;
  std::optional<std::string> city;
  std::optional<ProfileShow> show;
  bool editable = false;
  bool monthly_donor = false;
  ORVIX_FIELDS(PlayerInfo, id_public, nickname, status, clan, ranking_id, points, gold, cash, first_name, last_name,
               country_code, state_code, city, show, editable, monthly_donor);
};

/// A player's short card.
struct PlayerCard {
  std::uint32_t id_public = 0;
  std::string nickname;
  std::optional<std::string> clan;
  std::optional<std::uint16_t> ranking_id;
  std::optional<std::uint32_t> ranking_position;
  std::optional<std::string> first_name;
  std::optional<std::string> last_name;
  std::optional<std::string> country_code;
  std::optional<std::string> state_code;
  std::optional<std::string> city;
  ORVIX_FIELDS(PlayerCard, id_public, nickname, clan, ranking_id, ranking_position, first_name, last_name,
               country_code, state_code, city);
};

/// A player's public profile.
struct PublicProfile {
  std::uint32_t id_public = 0;
  std::string nickname;
  std::optional<std::string> photo;
  std::optional<std::string> name;
  std::optional<std::uint16_t> country_id;
  std::optional<std::string> state;
  std::optional<std::string> city;
  std::optional<Gender> gender;
  std::optional<std::string> email;
  std::optional<std::uint32_t> area_code;
  std::optional<std::string> phone;
  ORVIX_FIELDS(PublicProfile, id_public, nickname, photo, name, country_id, state, city, gender, email, area_code,
               phone);
};

/// One line of a ranking page.
struct RankingEntry {
  std::uint32_t position = 0;
  std::uint32_t id_public = 0;
  std::string nickname;
  std::optional<std::string> clan;
  std::optional<std::uint16_t> ranking_id;
  std::uint32_t points = 0;
  std::optional<std::uint32_t> vip_bonus;
  std::optional<std::string> country_code;
  ORVIX_FIELDS(RankingEntry, position, id_public, nickname, clan, ranking_id, points, vip_bonus, country_code);
};

/// One page of the ranking.
struct RankingPage {
  std::uint32_t seq = 0;
  std::uint32_t page = 0;
  std::uint32_t page_count = 0;
  std::vector<RankingEntry> entries;
  ORVIX_FIELDS(RankingPage, seq, page, page_count, entries);
};

/// One stage of the ranking.
struct RankingStageInfo {
  std::uint16_t id = 0;
  std::string name;
  ORVIX_FIELDS(RankingStageInfo, id, name);
};

/// One line of an administrator's player search; `status` is a text here.
struct AdminPlayerEntry {
  std::uint32_t id_public = 0;
  std::string nickname;
  std::string status;
  std::optional<std::uint32_t> ranking_position;
  std::uint32_t points = 0;
  std::optional<std::string> clan;
  std::optional<std::uint64_t> last_access_unix_s;
  ORVIX_FIELDS(AdminPlayerEntry, id_public, nickname, status, ranking_position, points, clan, last_access_unix_s);
};

/// A clan as an administrator sees it.
struct AdminClanEntry {
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> created_by;
  std::uint32_t members = 0;
  ORVIX_FIELDS(AdminClanEntry, name, description, created_by, members);
};

/// The newest news item.
struct NewsMarker {
  std::int64_t published_at = 0;
  std::int64_t id = 0;
  ORVIX_FIELDS(NewsMarker, published_at, id);
};

}  // namespace orvix::protocol
