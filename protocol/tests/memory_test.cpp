// Bounds of the decoder's memory per payload bit: the worst ratio over list element types, and
// the peak that 64 KiB hostile frames actually reach (counted by a replaced global allocator).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "orvix/protocol/message_codec.hpp"

namespace {

// Bytes requested and not yet freed, without the 16 bytes in front of each block.
std::atomic<std::size_t> g_live{0};
// Highest value g_live has reached since the memory test last reset it.
std::atomic<std::size_t> g_peak{0};

// The 16 bytes, rather than just the size of a size_t, keep the returned pointer aligned to 16
// whenever malloc's result is.
void* counted_alloc(std::size_t n) {
  // Room for the size in front, so that delete can subtract it again.
  auto* p = static_cast<std::size_t*>(std::malloc(n + 16));
  if (p == nullptr) throw std::bad_alloc();
  *p = n;
  const std::size_t now = g_live.fetch_add(n) + n;
  std::size_t peak = g_peak.load();
  // A failed exchange reloads peak, so the loop ends once this thread has stored its value or
  // another has stored one at least as high.
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
  return reinterpret_cast<char*>(p) + 16;
}

void counted_free(void* q) noexcept {
  // Deleting null is legal and must do nothing; there is no size in front of it to read.
  if (q == nullptr) return;
  auto* p = reinterpret_cast<std::size_t*>(static_cast<char*>(q) - 16);
  g_live.fetch_sub(*p);
  std::free(p);
}

}  // namespace

void* operator new(std::size_t n) { return counted_alloc(n); }
void* operator new[](std::size_t n) { return counted_alloc(n); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
// The sized forms ignore the given size and use the stored one, so all forms subtract exactly what
// was added.
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }

namespace orvix::protocol {
namespace {

// Fewest bits one value of T can take on the wire.
template <class T>
double min_bits();

// Finds the cheapest alternative; 1e9 is merely a start above any real cost.
template <class V, std::size_t... I>
double min_variant_bits(std::index_sequence<I...>) {
  double least = 1e9;
  ((least = std::min(least, min_bits<std::variant_alternative_t<I, V>>())), ...);
  return least;
}

// Cost of the index alone. With 4 variants the largest index is 3, which packs four to a byte, so
// 2 bits; with 3 variants five fit, so 1.6 bits. Above 16 each index takes a whole byte. n must be
// at least 1, because n - 1 is unsigned.
constexpr double variant_bits(std::size_t n) {
  if (n > 16) return 8;
  const double per_byte[] = {1, 2, 3, 4, 5, 8};
  return 8 / per_byte[mode_for_max(n - 1)];
}

template <class T>
double min_bits() {
  if constexpr (std::is_same_v<T, bool>) {
    return 1;
  } else if constexpr (FieldlessEnum<T>) {
    return variant_bits(k_enum_size<T>);
  } else if constexpr (detail::is_integer<T> || std::is_same_v<T, std::string> || std::is_same_v<T, SecretString> ||
                       detail::is_optional<T> || detail::is_vector<T>) {
    // One bit is the floor because small or equal values pack eight to a byte: 300 equal uint32
    // values need 38 bytes after a 6-byte lead. For texts and lists it is the length that packs
    // this way, for optionals the presence flag.
    return 1;
  } else if constexpr (detail::is_array<T>) {
    return static_cast<double>(std::tuple_size_v<T>);
  } else if constexpr (detail::is_variant<T>) {
    return variant_bits(std::variant_size_v<T>) +
           min_variant_bits<T>(std::make_index_sequence<std::variant_size_v<T>>{});
  } else if constexpr (detail::is_box<T>) {
    // The dereference sits inside decltype and is not evaluated, so the empty box is harmless.
    return min_bits<std::remove_cvref_t<decltype(*T{})>>();
  } else {
    double sum = 0;
    // Needed only for the types of its fields; their values are not read.
    const T probe{};
    std::apply([&](const auto&... f) { ((sum += min_bits<std::remove_cvref_t<decltype(f)>>()), ...); },
               probe.fields());
    return sum;
  }
}

// Worst bytes in memory per wire bit over every list element type reachable from T.
template <class T>
double worst_ratio(std::string& where);

template <class V, std::size_t... I>
double worst_alternative(std::string& where, std::index_sequence<I...>) {
  double worst = 0;
  ((worst = std::max(worst, worst_ratio<std::variant_alternative_t<I, V>>(where))), ...);
  return worst;
}

template <class T>
double worst_ratio(std::string& where) {
  if constexpr (detail::is_vector<T>) {
    using E = typename T::value_type;
    std::string inner;
    const double nested = worst_ratio<E>(inner);
    // Counts the element's own size, not heap memory it refers to. Lists nested inside are rated
    // separately, and the larger ratio is returned, not the sum.
    const double own = static_cast<double>(sizeof(E)) / min_bits<E>();
    if (own >= nested) {
      where = typeid(E).name();
      return own;
    }
    where = inner;
    return nested;
  } else if constexpr (detail::is_optional<T>) {
    return worst_ratio<typename T::value_type>(where);
  } else if constexpr (detail::is_variant<T>) {
    return worst_alternative<T>(where, std::make_index_sequence<std::variant_size_v<T>>{});
  } else if constexpr (Record<T>) {
    double worst = 0;
    T probe{};
    std::apply(
        [&](const auto&... f) {
          ((worst = std::max(worst, [&] {
              std::string w;
              const double r = worst_ratio<std::remove_cvref_t<decltype(f)>>(w);
              if (r > worst) where = w;
              return r;
            }())),
           ...);
        },
        probe.fields());
    return worst;
  } else {
    // Only list elements are rated, so a type that reaches no list through the branches above adds
    // nothing.
    return 0;
  }
}

// 64 MiB is 67,108,864 bytes, and divided by the 524,288 bits of a 64 KiB payload that gives 128
// per bit. With 8 added for the columns and a limit of 120, the list ratio itself may reach 112.
TEST(DecoderMemory, WorstRatioOfMemoryToWireBitsStaysBounded) {
  std::string server_where;
  std::string client_where;
  const double server = worst_ratio<ServerMessage>(server_where);
  const double client = worst_ratio<ClientMessage>(client_where);
  std::printf("worst bytes per bit: server %.1f (%s), client %.1f (%s)\n", server, server_where.c_str(), client,
              client_where.c_str());
  // Columns keep at most 8 bytes per value; 64 MiB over 524,288 bits leaves 128 bytes a bit.
  EXPECT_LE(server + 8, 120.0);
  EXPECT_LE(client + 8, 120.0);
}

// Grows a message of `make(n)` elements up to what fits in a 64 KiB payload.
template <class Make>
Bytes fill_frame(Make make) {
  // Doubles n while the payload fits, then tries halving steps. If 11 elements were the most that
  // fit, n would reach 8, refuse 12, then accept 10 and 11. This relies on the size not shrinking
  // as n grows, and on one element fitting.
  std::size_t n = 1;
  Bytes bytes = encode_server_payload(make(n));
  while (true) {
    Bytes bigger = encode_server_payload(make(n * 2));
    if (bigger.size() > 65536) break;
    bytes = std::move(bigger);
    n *= 2;
  }
  std::size_t step = n / 2;
  while (step > 0) {
    Bytes bigger = encode_server_payload(make(n + step));
    if (bigger.size() <= 65536) {
      bytes = std::move(bigger);
      n += step;
    }
    step /= 2;
  }
  return bytes;
}

// Value-initialised elements pack tightly, so a frame holds very many of them and the ratio of
// memory to payload becomes large.
TEST(DecoderMemory, HostileFramesOf64KiBDecodeWithin64MiB) {
  struct Frame {
    const char* name;
    Bytes bytes;
  };
  std::vector<Frame> frames;
  frames.push_back({"match players", fill_frame([](std::size_t n) {
                      return ServerMessage(server::MatchStarted{0, std::vector<MatchPlayer>(n), {}, 0, {}});
                    })});
  frames.push_back({"room players", fill_frame([](std::size_t n) {
                      return ServerMessage(server::RoomJoined{{}, std::vector<RoomPlayer>(n)});
                    })});
  frames.push_back({"ranking entries", fill_frame([](std::size_t n) {
                      return ServerMessage(server::Ranking{RankingPage{0, 0, 0, std::vector<RankingEntry>(n)}});
                    })});
  frames.push_back({"penalties", fill_frame([](std::size_t n) {
                      return ServerMessage(server::Penalties{std::vector<Penalty>(n)});
                    })});
  frames.push_back({"friend locations", fill_frame([](std::size_t n) {
                      return ServerMessage(server::FriendLocations{std::vector<FriendLocationEntry>(n)});
                    })});
  frames.push_back({"avatar bytes", fill_frame([](std::size_t n) {
                      return ServerMessage(server::AvatarImage{0, 0, 0, 0, std::vector<std::uint8_t>(n)});
                    })});
  frames.push_back({"events", fill_frame([](std::size_t n) {
                      return ServerMessage(server::MatchStarted{0, {}, {}, 0, std::vector<MatchEventKind>(n)});
                    })});
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.name);
    const std::size_t before = g_live.load();
    // Starting the peak at the current level leaves out the frames themselves, which are already
    // allocated.
    g_peak.store(before);
    auto decoded = decode_server_payload(f.bytes);
    // A refused frame would allocate little and meet the limit without testing anything.
    ASSERT_TRUE(decoded);
    const std::size_t peak = g_peak.load() - before;
    std::printf("%-16s %6zu bytes -> peak %5.1f MiB\n", f.name, f.bytes.size(), static_cast<double>(peak) / (1 << 20));
    EXPECT_LE(peak, std::size_t{64} << 20);
  }
}

}  // namespace
}  // namespace orvix::protocol
