// Owns the records and enumerations of matches that server messages carry: players, map objects,
// the full result of a shot, statistics and loading. Plain data only; `Team` is in lobby_types.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "orvix/protocol/lobby_types.hpp"
#include "orvix/protocol/reflect.hpp"

namespace orvix::protocol {

/// Which way a robot looks.
ORVIX_ENUM(Facing, Left, Right);
/// Which shot was fired.
ORVIX_ENUM(ShotKind, S1, S2, Ss);
/// The state of a player's dual shot.
ORVIX_ENUM(ArmState, Off, Armed, Loaded);
/// A kind of object on the map.
ORVIX_ENUM(MapObjectKind, Force, Tornado, BlackForce, Mirror);
/// A kill streak announced to everyone.
ORVIX_ENUM(KillStreak, DoubleKill, TripleKill, MonsterKill);
/// Why the server refused a shot.
ORVIX_ENUM(ShotRejection, NotInMatch, NotYourTurn, InvalidShot, Repeated, Busy, ItemsBlocked);
/// Why a player left a match.
ORVIX_ENUM(PlayerOutReason, Left, Idle);
/// An event that a match may hold.
ORVIX_ENUM(MatchEventKind, Force, Tornado, WindChange, Satellite, BlackForce, Mirror, Random, Eclipse);
/// The kind of hit or feat that earned a bonus, 30 variants.
ORVIX_ENUM(HitKind, Hit, StrongHit, HeavyHit, WindChange, Critical, Bung, DoubleKill, TripleKill, MultiKill, Tornado,
           Mirror, BackShot, ReturnShot, EnergizedBlue, EnergizedOrange, EnergizedPurple, EnergizedRed, OneShotKill,
           Damage1000, Damage2000, Damage3000, Finish, PartnerHit, PartnerStrongHit, PartnerHeavyHit, PartnerKill,
           Suicide, SelfHit, SelfStrongHit, SelfHeavyHit);

namespace shot_end {
ORVIX_UNIT(Terrain);
/// The shot hit the robot of this player.
struct Robot {
  std::uint32_t id_public = 0;
  ORVIX_FIELDS(Robot, id_public);
};
ORVIX_UNIT(OutOfMap);
ORVIX_UNIT(Timeout);
}  // namespace shot_end

/// How a shot's flight ended.
using ShotEnd = std::variant<shot_end::Terrain, shot_end::Robot, shot_end::OutOfMap, shot_end::Timeout>;

/// One player's statistics.
struct MatchStats {
  std::uint32_t id_public = 0;
  std::uint16_t kills = 0;
  std::int32_t max_damage = 0;
  std::int32_t total_damage = 0;
  std::int32_t gold = 0;
  std::int32_t gp = 0;
  ORVIX_FIELDS(MatchStats, id_public, kills, max_damage, total_damage, gold, gp);
};

/// One player of a match.
struct MatchPlayer {
  std::uint32_t id_public = 0;
  std::string nickname;
  std::optional<std::string> clan;
  std::optional<std::uint16_t> ranking_id;
  Team team{};
  std::uint16_t robot_id = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  Facing facing{};
  std::int32_t hp = 0;
  std::int32_t hp_max = 0;
  std::int32_t shield = 0;
  std::int32_t shield_max = 0;
  std::int64_t delay = 0;
  bool alive = false;
  bool wreck = false;
  MatchStats stats;
  std::uint8_t special_wait = 0;
  std::uint8_t dual_left = 0;
  ArmState dual{};
  std::optional<std::string> country_code;
  ORVIX_FIELDS(MatchPlayer, id_public, nickname, clan, ranking_id, team, robot_id, x, y, facing, hp, hp_max, shield,
               shield_max, delay, alive, wreck, stats, special_wait, dual_left, dual, country_code);
};

/// A player's new position.
struct MatchPosition {
  std::uint32_t id_public = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  ORVIX_FIELDS(MatchPosition, id_public, x, y);
};

/// The damage that one player took.
struct MatchDamage {
  std::uint32_t id_public = 0;
  std::int32_t amount = 0;
  std::int32_t hp = 0;
  std::int32_t shield = 0;
  bool critical = false;
  ORVIX_FIELDS(MatchDamage, id_public, amount, hp, shield, critical);
};

/// A crater in the terrain.
struct MatchCrater {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t diameter = 0;
  std::int32_t flatten = 0;
  ORVIX_FIELDS(MatchCrater, x, y, diameter, flatten);
};

/// A beam fired by a shot.
struct MatchBeam {
  std::int32_t from_x = 0;
  std::int32_t from_y = 0;
  std::int32_t to_x = 0;
  std::int32_t to_y = 0;
  std::uint8_t level = 0;
  std::optional<MatchCrater> crater;
  std::vector<MatchDamage> damages;
  ORVIX_FIELDS(MatchBeam, from_x, from_y, to_x, to_y, level, crater, damages);
};

/// A player carried by a pillar.
struct MatchPillarRider {
  std::uint32_t id_public = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool lifted = false;
  ORVIX_FIELDS(MatchPillarRider, id_public, x, y, lifted);
};

/// A pillar raised by a shot.
struct MatchPillar {
  std::int32_t x = 0;
  std::int32_t ground = 0;
  std::int8_t dir = 0;
  std::int32_t impact_x = 0;
  std::int32_t impact_y = 0;
  std::vector<MatchPillarRider> riders;
  ORVIX_FIELDS(MatchPillar, x, ground, dir, impact_x, impact_y, riders);
};

/// A player's fall.
struct MatchFall {
  std::uint32_t id_public = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint16_t steps = 0;
  bool dies = false;
  ORVIX_FIELDS(MatchFall, id_public, x, y, steps, dies);
};

/// A bonus earned by a hit or feat.
struct MatchBonus {
  std::uint32_t id_public = 0;
  HitKind kind{};
  std::int32_t delay = 0;
  std::int32_t gold = 0;
  ORVIX_FIELDS(MatchBonus, id_public, kind, delay, gold);
};

/// The whole outcome of one shot, all 31 fields.
struct MatchShotResult {
  std::uint16_t turn = 0;
  std::uint32_t shooter = 0;
  ShotKind shot{};
  Facing facing{};
  std::uint8_t aim = 0;
  std::uint16_t power = 0;
  std::int32_t origin_x = 0;
  std::int32_t origin_y = 0;
  std::int16_t angle = 0;
  std::uint16_t wind_angle = 0;
  std::uint8_t wind_power = 0;
  std::uint16_t steps = 0;
  ShotEnd end;
  std::optional<MatchCrater> crater;
  std::vector<MatchDamage> damages;
  std::vector<MatchPosition> moved;
  std::vector<std::uint32_t> deaths;
  std::int64_t delay = 0;
  std::uint64_t terrain_hash = 0;
  std::vector<MatchBonus> bonuses;
  std::optional<MatchBeam> beam;
  std::vector<MatchStats> stats;
  std::uint8_t index = 0;
  std::uint16_t wait_steps = 0;
  std::int32_t shooter_x = 0;
  std::int32_t shooter_y = 0;
  std::vector<MatchFall> falls;
  std::optional<MatchPillar> pillar;
  std::uint8_t special_wait = 0;
  std::uint8_t dual_left = 0;
  std::vector<std::uint32_t> wrecks_lost;
  ORVIX_FIELDS(MatchShotResult, turn, shooter, shot, facing, aim, power, origin_x, origin_y, angle, wind_angle,
               wind_power, steps, end, crater, damages, moved, deaths, delay, terrain_hash, bonuses, beam, stats,
               index, wait_steps, shooter_x, shooter_y, falls, pillar, special_wait, dual_left, wrecks_lost);
};

/// An object on the map.
struct MatchMapObject {
  MapObjectKind kind{};
  std::int32_t x = 0;
  std::uint8_t width = 0;
  ORVIX_FIELDS(MatchMapObject, kind, x, width);
};

/// The satellite of a match.
struct MatchSatellite {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint8_t level = 0;
  std::int32_t exp = 0;
  ORVIX_FIELDS(MatchSatellite, x, y, level, exp);
};

/// A team's best player.
struct MatchMvp {
  Team team{};
  std::uint32_t id_public = 0;
  ORVIX_FIELDS(MatchMvp, team, id_public);
};

/// A player's loading progress.
struct MatchLoad {
  std::uint32_t id_public = 0;
  std::uint8_t percent = 0;
  ORVIX_FIELDS(MatchLoad, id_public, percent);
};

}  // namespace orvix::protocol
