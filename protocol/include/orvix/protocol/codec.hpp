// Owns the generic columnar encoder and decoder: one column set per type, derived from the field
// lists of reflect.hpp, so that every message type's codec is this template and nothing else.
// It does not own the byte format of single columns (columns.hpp) nor the message declarations.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "orvix/expected.hpp"
#include "orvix/protocol/columns.hpp"
#include "orvix/protocol/message_variant.hpp"
#include "orvix/protocol/reflect.hpp"
#include "orvix/secret_string.hpp"

namespace orvix::protocol {

/// Column set of one type: `push` appends values while encoding, `write` emits the columns in
/// declaration order, `read` fills them from a payload with the count the columns before imply,
/// and `take` hands the values back in order once the whole payload has been read.
template <class T>
struct Columns;

namespace detail {

template <class T>
inline constexpr bool is_vector = false;
template <class T>
inline constexpr bool is_vector<std::vector<T>> = true;
template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;
template <class T>
inline constexpr bool is_variant = false;
template <class... A>
inline constexpr bool is_variant<std::variant<A...>> = true;
template <class... A>
inline constexpr bool is_variant<MessageVariant<A...>> = true;
template <class T>
inline constexpr bool is_array = false;
template <std::size_t K>
inline constexpr bool is_array<std::array<std::uint8_t, K>> = true;
template <class T>
inline constexpr bool is_box = false;
template <class T>
inline constexpr bool is_box<Box<T>> = true;

template <class T>
inline constexpr bool is_integer = std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>;

/// A column of fixed-width unsigned values stored at their natural width.
template <class T>
struct ValueColumn {
  std::vector<T> values;
  std::size_t next = 0;
  T take() { return values[next++]; }
};

/// The columns of a record's fields, as a tuple in declaration order.
template <class Tuple>
struct FieldColumns;
template <class... F>
struct FieldColumns<std::tuple<F&...>> {
  using type = std::tuple<Columns<std::remove_const_t<F>>...>;
};

}  // namespace detail

/// uint8 and int8: one byte column.
template <class T>
  requires(detail::is_integer<T> && sizeof(T) == 1)
struct Columns<T> : detail::ValueColumn<std::uint8_t> {
  void push(T v) { values.push_back(static_cast<std::uint8_t>(v)); }
  void write(Bytes& out) const { write_byte_column(values, out); }
  bool read(Reader& in, std::size_t n) { return in.can_hold_bits(n) && read_byte_column(in, n, values); }
  T take() { return static_cast<T>(detail::ValueColumn<std::uint8_t>::take()); }
};

/// 16-, 32- and 64-bit integers: an integer column of that width; signed values travel as their
/// two's-complement bit pattern.
template <class T>
  requires(detail::is_integer<T> && sizeof(T) > 1)
struct Columns<T> : detail::ValueColumn<std::uint64_t> {
  using U = std::make_unsigned_t<T>;
  void push(T v) { values.push_back(static_cast<U>(v)); }
  void write(Bytes& out) const { write_int_column(values, sizeof(T), out); }
  bool read(Reader& in, std::size_t n) { return in.can_hold_bits(n) && read_int_column(in, n, sizeof(T), values); }
  T take() { return static_cast<T>(static_cast<U>(detail::ValueColumn<std::uint64_t>::take())); }
};

/// bool: a variant column of two variants.
template <>
struct Columns<bool> : detail::ValueColumn<std::uint8_t> {
  void push(bool v) { values.push_back(v ? 1 : 0); }
  void write(Bytes& out) const { write_variant_column(values, 2, out); }
  bool read(Reader& in, std::size_t n) { return in.can_hold_bits(n) && read_variant_column(in, n, 2, values); }
  bool take() { return detail::ValueColumn<std::uint8_t>::take() != 0; }
};

/// Fieldless enumerations: a variant column packed by their number of variants.
template <FieldlessEnum E>
struct Columns<E> : detail::ValueColumn<std::uint8_t> {
  static constexpr unsigned k_variants = k_enum_size<E>;
  static_assert(k_variants >= 2 && k_variants <= 256);
  void push(E v) { values.push_back(static_cast<std::uint8_t>(v)); }
  void write(Bytes& out) const { write_variant_column(values, k_variants, out); }
  bool read(Reader& in, std::size_t n) { return in.can_hold_bits(n) && read_variant_column(in, n, k_variants, values); }
  E take() { return static_cast<E>(detail::ValueColumn<std::uint8_t>::take()); }
};

/// Text (plain or secret): a length column, then the bytes of every string. While encoding a
/// secret the text column is a wiped buffer; while decoding the texts stay views into the payload,
/// which must outlive `take`.
template <class S>
  requires(std::is_same_v<S, std::string> || std::is_same_v<S, SecretString>)
struct Columns<S> {
  std::vector<std::uint64_t> lengths;
  std::conditional_t<std::is_same_v<S, SecretString>, SecretBytes, std::vector<char>> text;
  std::span<const std::uint8_t> source;
  std::size_t next = 0;
  std::size_t offset = 0;

  void push(const S& s) {
    const std::string_view v = view(s);
    lengths.push_back(v.size());
    text.insert(text.end(), v.begin(), v.end());
  }
  void write(Bytes& out) const {
    write_length_column(lengths, out);
    out.insert(out.end(), text.begin(), text.end());
  }
  bool read(Reader& in, std::size_t n) {
    std::uint64_t total = 0;
    if (!read_length_column(in, n, lengths, total) || total > in.remaining()) return false;
    if (!in.take(static_cast<std::size_t>(total), source)) return false;
    std::size_t at = 0;
    for (std::uint64_t length : lengths) {
      if (!is_valid_utf8(source.subspan(at, static_cast<std::size_t>(length)))) return false;
      at += static_cast<std::size_t>(length);
    }
    return true;
  }
  S take() {
    const auto length = static_cast<std::size_t>(lengths[next++]);
    S s(std::string_view(reinterpret_cast<const char*>(source.data()) + offset, length));
    offset += length;
    return s;
  }

 private:
  static std::string_view view(const std::string& s) { return s; }
  static std::string_view view(const SecretString& s) { return s.view(); }
};

/// Fixed arrays of K bytes: K values per array in one byte column, no length.
template <std::size_t K>
struct Columns<std::array<std::uint8_t, K>> {
  std::vector<std::uint8_t> values;
  std::size_t next = 0;
  void push(const std::array<std::uint8_t, K>& a) { values.insert(values.end(), a.begin(), a.end()); }
  void write(Bytes& out) const { write_byte_column(values, out); }
  bool read(Reader& in, std::size_t n) {
    return n <= SIZE_MAX / K && in.can_hold_bits(n * K) && read_byte_column(in, n * K, values);
  }
  std::array<std::uint8_t, K> take() {
    std::array<std::uint8_t, K> a{};
    std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(next), K, a.begin());
    next += K;
    return a;
  }
};

/// optional T: a presence column, then T's columns holding the present values.
template <class T>
struct Columns<std::optional<T>> {
  Columns<bool> present;
  Columns<T> inner;
  void push(const std::optional<T>& v) {
    present.push(v.has_value());
    if (v) inner.push(*v);
  }
  void write(Bytes& out) const {
    present.write(out);
    inner.write(out);
  }
  bool read(Reader& in, std::size_t n) {
    if (!present.read(in, n)) return false;
    const auto count = static_cast<std::size_t>(std::count(present.values.begin(), present.values.end(), 1));
    return inner.read(in, count);
  }
  std::optional<T> take() {
    if (!present.take()) return std::nullopt;
    return inner.take();
  }
};

/// list of T: a length column, then T's columns holding the elements of all lists in turn.
template <class T>
struct Columns<std::vector<T>> {
  std::vector<std::uint64_t> lengths;
  Columns<T> inner;
  std::size_t next = 0;
  void push(const std::vector<T>& v) {
    lengths.push_back(v.size());
    for (const T& e : v) inner.push(e);
  }
  void write(Bytes& out) const {
    write_length_column(lengths, out);
    inner.write(out);
  }
  bool read(Reader& in, std::size_t n) {
    std::uint64_t total = 0;
    // Every element takes at least one bit, so a count the rest of the payload cannot hold is
    // refused before anything is reserved for it.
    return read_length_column(in, n, lengths, total) && in.can_hold_bits(total) &&
           inner.read(in, static_cast<std::size_t>(total));
  }
  std::vector<T> take() {
    std::vector<T> v;
    const auto length = static_cast<std::size_t>(lengths[next++]);
    v.reserve(length);
    for (std::size_t i = 0; i < length; ++i) v.push_back(inner.take());
    return v;
  }
};

/// A boxed value has the columns of the value.
template <class T>
struct Columns<Box<T>> {
  Columns<T> inner;
  void push(const Box<T>& v) { inner.push(*v); }
  void write(Bytes& out) const { inner.write(out); }
  bool read(Reader& in, std::size_t n) { return inner.read(in, n); }
  Box<T> take() { return Box<T>(inner.take()); }
};

/// Records: the columns of each field, field by field.
template <Record R>
struct Columns<R> {
  using Tuple = typename detail::FieldColumns<decltype(std::declval<R&>().fields())>::type;
  Tuple columns;

  void push(const R& r) {
    push_each(r.fields(), std::make_index_sequence<std::tuple_size_v<Tuple>>{});
  }
  void write(Bytes& out) const {
    std::apply([&](const auto&... c) { (c.write(out), ...); }, columns);
  }
  bool read(Reader& in, std::size_t n) {
    return std::apply([&](auto&... c) { return (c.read(in, n) && ...); }, columns);
  }
  R take() {
    R r{};
    take_each(r.fields(), std::make_index_sequence<std::tuple_size_v<Tuple>>{});
    return r;
  }

 private:
  template <class F, std::size_t... I>
  void push_each([[maybe_unused]] const F& f, std::index_sequence<I...>) {
    (std::get<I>(columns).push(std::get<I>(f)), ...);
  }
  template <class F, std::size_t... I>
  void take_each([[maybe_unused]] F f, std::index_sequence<I...>) {
    ((std::get<I>(f) = std::get<I>(columns).take()), ...);
  }
};

/// Enumerations with data (and the message enumerations): a variant column, then for each
/// alternative in declaration order the columns of its fields. An alternative's columns are made
/// only once a value of it appears, so a message costs the columns of its own variant alone.
template <class... A>
struct Columns<std::variant<A...>> {
  static constexpr unsigned k_variants = sizeof...(A);
  static_assert(k_variants >= 2 && k_variants <= 256);
  using V = std::variant<A...>;
  std::vector<std::uint8_t> tags;
  std::tuple<std::unique_ptr<Columns<A>>...> alternatives;
  std::size_t next = 0;

  void push(const V& v) {
    static constexpr auto pushers = make_pushers(std::index_sequence_for<A...>{});
    tags.push_back(static_cast<std::uint8_t>(v.index()));
    pushers[v.index()](*this, v);
  }
  void write(Bytes& out) const {
    write_variant_column(tags, k_variants, out);
    std::apply([&](const auto&... c) { ((c ? c->write(out) : void()), ...); }, alternatives);
  }
  bool read(Reader& in, std::size_t n) {
    if (!in.can_hold_bits(n) || !read_variant_column(in, n, k_variants, tags)) return false;
    std::array<std::size_t, k_variants> counts{};
    for (std::uint8_t t : tags) ++counts[t];
    return read_each(in, counts, std::index_sequence_for<A...>{});
  }
  V take() {
    static constexpr auto makers = make_takers(std::index_sequence_for<A...>{});
    return makers[tags[next++]](*this);
  }

 private:
  template <std::size_t I>
  auto& alternative() {
    auto& slot = std::get<I>(alternatives);
    if (!slot) slot = std::make_unique<std::remove_cvref_t<decltype(*slot)>>();
    return *slot;
  }
  template <std::size_t... I>
  bool read_each(Reader& in, const std::array<std::size_t, k_variants>& counts, std::index_sequence<I...>) {
    return ((counts[I] == 0 || alternative<I>().read(in, counts[I])) && ...);
  }
  template <std::size_t I>
  static void push_alternative(Columns& self, const V& v) {
    self.template alternative<I>().push(*std::get_if<I>(&v));
  }
  template <std::size_t... I>
  static constexpr std::array<void (*)(Columns&, const V&), k_variants> make_pushers(std::index_sequence<I...>) {
    return {&push_alternative<I>...};
  }
  template <std::size_t I>
  static V take_alternative(Columns& self) {
    return V(std::in_place_index<I>, std::get<I>(self.alternatives)->take());
  }
  template <std::size_t... I>
  static constexpr std::array<V (*)(Columns&), k_variants> make_takers(std::index_sequence<I...>) {
    return {&take_alternative<I>...};
  }
};

/// The message enumerations encode as the variant they are.
template <class... A>
struct Columns<MessageVariant<A...>> : Columns<std::variant<A...>> {
  MessageVariant<A...> take() { return MessageVariant<A...>(Columns<std::variant<A...>>::take()); }
};

/// Appends the encoding of a batch of one value to `out`.
template <class T>
void encode_one(const T& value, Bytes& out) {
  Columns<T> columns;
  columns.push(value);
  columns.write(out);
}

/// Why a payload was refused; the format gives no position or reason, so neither do we.
struct DecodeError {
  friend bool operator==(DecodeError, DecodeError) { return true; }
};

/// Decodes a payload that must hold exactly one value of T and nothing after it.
template <class T>
Expected<T, DecodeError> decode_one(std::span<const std::uint8_t> payload) {
  Reader in(payload);
  Columns<T> columns;
  if (!columns.read(in, 1) || in.remaining() != 0) return unexpected(DecodeError{});
  return columns.take();
}

}  // namespace orvix::protocol
