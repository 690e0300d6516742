// Test helper: builds a value of any protocol type either fully populated (every optional present,
// every list of two or three elements, each field a different value, data-carrying variants
// chosen) or all-empty (every optional absent, every list empty, variant 0).
#pragma once

#include <string>
#include <utility>

#include "orvix/protocol/codec.hpp"

namespace orvix::protocol::test {

template <class T>
T sample(bool full, unsigned& seed);

namespace detail {

template <class V, std::size_t I>
bool alternative_has_fields() {
  using A = std::variant_alternative_t<I, V>;
  return std::tuple_size_v<decltype(std::declval<const A&>().fields())> > 0;
}

template <class V, std::size_t... I>
V sample_variant(bool full, unsigned& seed, std::index_sequence<I...>) {
  constexpr std::size_t n = sizeof...(I);
  // Full values take a data-carrying alternative when there is one, rotating through them.
  std::size_t pick = 0;
  if (full) {
    const bool has[] = {alternative_has_fields<V, I>()...};
    std::size_t candidates = 0;
    for (bool h : has) candidates += h ? 1 : 0;
    if (candidates == 0) {
      pick = seed % n;
    } else {
      std::size_t wanted = seed % candidates;
      for (std::size_t i = 0; i < n; ++i) {
        if (has[i] && wanted-- == 0) {
          pick = i;
          break;
        }
      }
    }
  }
  ++seed;
  V out;
  ((pick == I ? (out = V(std::in_place_index<I>, sample<std::variant_alternative_t<I, V>>(full, seed)), 0) : 0),
   ...);
  return out;
}

}  // namespace detail

template <class T>
T sample(bool full, unsigned& seed) {
  ++seed;
  if constexpr (std::is_same_v<T, bool>) {
    return full && seed % 2 == 0;
  } else if constexpr (protocol::detail::is_integer<T>) {
    if (!full) return T{};
    // Spread the widths: small, medium and full-range values, negative ones for signed types.
    const std::uint64_t patterns[] = {seed, 300u + seed, 70000u + seed, 0x123456789ABCull + seed};
    T v = static_cast<T>(patterns[seed % 4]);
    if constexpr (std::is_signed_v<T>) {
      if (seed % 3 == 0) v = static_cast<T>(-v);
    }
    return v;
  } else if constexpr (FieldlessEnum<T>) {
    return full ? static_cast<T>(seed % k_enum_size<T>) : T{};
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, SecretString>) {
    if (!full) return T{};
    std::string s = "t" + std::to_string(seed) + " \"é\"";
    if (seed % 5 == 0) s.append(300, 'x');
    return T(s);
  } else if constexpr (protocol::detail::is_optional<T>) {
    if (!full) return std::nullopt;
    return sample<typename T::value_type>(full, seed);
  } else if constexpr (protocol::detail::is_vector<T>) {
    T v;
    if (full) {
      for (unsigned i = 0; i < 2 + seed % 2; ++i) v.push_back(sample<typename T::value_type>(full, seed));
    }
    return v;
  } else if constexpr (protocol::detail::is_array<T>) {
    T a{};
    if (full) {
      for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<std::uint8_t>(seed * 7 + i);
    }
    return a;
  } else if constexpr (protocol::detail::is_variant<T>) {
    return detail::sample_variant<T>(full, seed, std::make_index_sequence<std::variant_size_v<T>>{});
  } else if constexpr (protocol::detail::is_box<T>) {
    return T(sample<std::remove_cvref_t<decltype(*std::declval<T&>())>>(full, seed));
  } else {
    static_assert(Record<T>);
    T r{};
    std::apply([&](auto&... f) { ((f = sample<std::remove_cvref_t<decltype(f)>>(full, seed)), ...); }, r.fields());
    return r;
  }
}

/// The message of tag I of enumeration M, fully populated or all-empty.
template <class M, std::size_t I>
M sample_message(bool full, unsigned seed) {
  return M(std::in_place_index<I>, sample<std::variant_alternative_t<I, M>>(full, seed));
}

}  // namespace orvix::protocol::test
