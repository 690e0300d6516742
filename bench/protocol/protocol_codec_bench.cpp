// Messages and bytes per second for encoding and decoding a `Hello`, a `Penalties` of 20 rows and
// a `MatchShotResolved` with nested lists, one message per payload as on the wire.
#include <benchmark/benchmark.h>

#include "orvix/protocol/message_codec.hpp"

namespace orvix::protocol {
namespace {

// The three modulo tests blank the optional fields at different rhythms, so the rows mix present
// and absent values: row 0 has none of the three, row 1 has all, row 6 has only the last one.
ServerMessage penalties() {
  server::Penalties m;
  for (std::uint64_t i = 0; i < 20; ++i) {
    m.penalties.push_back({"chat", i % 2 ? std::optional<std::string>("offensive language in the lobby") : std::nullopt,
                           i % 3 ? std::optional<std::string>("report #" + std::to_string(1000 + i)) : std::nullopt,
                           1700000000 + i * 86400, i % 4 ? std::optional<std::uint64_t>(1800000000 + i) : std::nullopt});
  }
  return m;
}

// The values are fixed, so each call gives an equal message and the payload size stays the same
// from run to run.
ServerMessage shot() {
  MatchShotResult r;
  r.turn = 12;
  r.shooter = 4711;
  r.shot = ShotKind::Ss;
  r.aim = 40;
  r.power = 380;
  r.origin_x = 512;
  r.origin_y = -20;
  r.angle = -45;
  r.end = shot_end::Robot{77};
  r.crater = MatchCrater{530, 210, 40, 1};
  // Four rows go into each of the four lists. The casts keep the arithmetic signed: the second
  // value of the damage rows runs 250, 240, 230, 220, and only row 0 sets the flag.
  for (std::uint32_t i = 0; i < 4; ++i) {
    r.damages.push_back({100 + i, 250 - static_cast<std::int32_t>(i) * 10, 800, 0, i == 0});
    r.moved.push_back({100 + i, 500 + static_cast<std::int32_t>(i), 200});
    r.stats.push_back({100 + i, static_cast<std::uint16_t>(i), 400, 1200, 30, 5});
    r.bonuses.push_back({100 + i, HitKind::StrongHit, 20, 10});
  }
  r.deaths = {103};
  r.terrain_hash = 0x1234567890ABCDEFull;
  // The beam and the pillar each carry a list of their own, one row long, inside the result.
  r.beam = MatchBeam{0, 0, 600, 220, 2, MatchCrater{600, 220, 30, 0}, {{101, 90, 700, 0, false}}};
  r.falls.push_back({102, 510, 260, 14, false});
  r.pillar = MatchPillar{300, 250, -1, 305, 240, {{104, 300, 240, true}}};
  r.wrecks_lost = {9, 10};
  return server::MatchShotResolved{r};
}

// Call it after the timing loop, when the iteration count is final. `bytes` is the size of one
// payload, and one iteration handles one message, so items per second are messages per second.
void report(benchmark::State& state, std::size_t bytes) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_EncodeHello(benchmark::State& state) {
  const ClientMessage hello = client::Hello{9, "orvix-launcher/0.1.11"};
  std::size_t bytes = 0;
  // The output buffer is created and released inside the loop, so its allocation counts towards
  // the time.
  for (auto _ : state) {
    Bytes out = encode_client_payload(hello);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  report(state, bytes);
}

void BM_DecodeHello(benchmark::State& state) {
  // Encoded once before the loop, so only decoding and the destruction of its result are timed.
  const Bytes payload = encode_client_payload(client::Hello{9, "orvix-launcher/0.1.11"});
  for (auto _ : state) {
    auto m = decode_client_payload(payload);
    benchmark::DoNotOptimize(m);
  }
  report(state, payload.size());
}

void encode_bench(benchmark::State& state, const ServerMessage& m) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    Bytes out = encode_server_payload(m);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  report(state, bytes);
}

void decode_bench(benchmark::State& state, const ServerMessage& m) {
  const Bytes payload = encode_server_payload(m);
  for (auto _ : state) {
    auto d = decode_server_payload(payload);
    benchmark::DoNotOptimize(d);
  }
  report(state, payload.size());
}

// The temporary message lives until the call returns, so the reference taken by the helper stays
// valid throughout the loop.
void BM_EncodePenalties(benchmark::State& state) { encode_bench(state, penalties()); }
void BM_DecodePenalties(benchmark::State& state) { decode_bench(state, penalties()); }
void BM_EncodeShot(benchmark::State& state) { encode_bench(state, shot()); }
void BM_DecodeShot(benchmark::State& state) { decode_bench(state, shot()); }

BENCHMARK(BM_EncodeHello);
BENCHMARK(BM_DecodeHello);
BENCHMARK(BM_EncodePenalties);
BENCHMARK(BM_DecodePenalties);
BENCHMARK(BM_EncodeShot);
BENCHMARK(BM_DecodeShot);

}  // namespace
}  // namespace orvix::protocol
