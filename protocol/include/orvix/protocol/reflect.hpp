// Owns the small reflection layer of the protocol types: the macros that list a record's fields in
// declaration order and name a fieldless enumeration's variants. It knows nothing of bytes or text.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

namespace orvix::protocol {

/// How a record or a variant prints in the log form: its name alone, its name and unnamed values in
/// parentheses, or its name and named fields in braces. The wire format ignores the shape.
enum class Shape : std::uint8_t { unit, tuple, named };

namespace detail {

/// Number of comma-separated names in a stringified argument list ("" has none).
constexpr std::size_t count_names(std::string_view list) {
  if (list.find_first_not_of(' ') == std::string_view::npos) return 0;
  std::size_t n = 1;
  for (char c : list) n += c == ',' ? 1 : 0;
  return n;
}

/// The i-th name of a stringified argument list, without surrounding blanks.
constexpr std::string_view nth_name(std::string_view list, std::size_t i) {
  std::size_t start = 0;
  for (std::size_t k = 0; k < i; ++k) start = list.find(',', start) + 1;
  std::size_t end = list.find(',', start);
  if (end == std::string_view::npos) end = list.size();
  std::string_view name = list.substr(start, end - start);
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

template <std::size_t N>
constexpr std::array<std::string_view, N> split_names(std::string_view list) {
  std::array<std::string_view, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = nth_name(list, i);
  return out;
}

}  // namespace detail

/// The variant names of a fieldless enumeration, found by argument-dependent lookup of
/// `orvix_enum_names(E{})`, which ORVIX_ENUM defines beside the enumeration.
struct EnumNames {
  std::string_view type_name;
  std::string_view list;
};

/// A fieldless enumeration declared with ORVIX_ENUM.
template <class E>
concept FieldlessEnum = std::is_enum_v<E> && requires { { orvix_enum_names(E{}) } -> std::same_as<EnumNames>; };

/// Number of variants of a fieldless enumeration; part of the wire format.
template <FieldlessEnum E>
inline constexpr std::size_t k_enum_size = detail::count_names(orvix_enum_names(E{}).list);

/// Variant names of a fieldless enumeration in tag order.
template <FieldlessEnum E>
inline constexpr auto k_enum_names = detail::split_names<k_enum_size<E>>(orvix_enum_names(E{}).list);

/// A record (or a variant of an enumeration with data) declared with one of the field macros.
template <class T>
concept Record = requires(T& t, const T& c) {
  { T::k_shape } -> std::convertible_to<Shape>;
  T::k_type_name;
  t.fields();
  c.fields();
};

/// Field names of a record in declaration order.
template <Record T>
inline constexpr auto k_field_names =
    detail::split_names<detail::count_names(T::k_field_list)>(T::k_field_list);

/// Number of fields of a record.
template <Record T>
inline constexpr std::size_t k_field_count = detail::count_names(T::k_field_list);

/// Holds a large value on the heap so that an absent optional or an unused alternative costs a
/// pointer instead of the whole value; on the wire and in the log form it is the value itself.
template <class T>
class Box {
 public:
  Box() : p_(std::make_unique<T>()) {}
  Box(T value) : p_(std::make_unique<T>(std::move(value))) {}
  Box(const Box& o) : p_(std::make_unique<T>(*o.p_)) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& o) {
    *p_ = *o.p_;
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  T& operator*() { return *p_; }
  const T& operator*() const { return *p_; }
  T* operator->() { return p_.get(); }
  const T* operator->() const { return p_.get(); }
  friend bool operator==(const Box& a, const Box& b) { return *a.p_ == *b.p_; }

 private:
  std::unique_ptr<T> p_;
};

}  // namespace orvix::protocol

// Inside a struct: the record's name and its fields in declaration order (wire and log order).
#define ORVIX_FIELDS(Name, ...)                                                       \
  static constexpr ::orvix::protocol::Shape k_shape = ::orvix::protocol::Shape::named; \
  ORVIX_DETAIL_REFLECT(Name, __VA_ARGS__)

// Inside a struct: a variant carrying unnamed values, printed as Name(value, ...). An empty name
// prints the bare parenthesised values (the unnamed pairs of the protocol).
#define ORVIX_TUPLE(Name, ...)                                                        \
  static constexpr ::orvix::protocol::Shape k_shape = ::orvix::protocol::Shape::tuple; \
  ORVIX_DETAIL_REFLECT(Name, __VA_ARGS__)

#define ORVIX_DETAIL_REFLECT(Name, ...)                                     \
  static constexpr std::string_view k_type_name = #Name;                   \
  static constexpr std::string_view k_field_list = #__VA_ARGS__;           \
  auto fields() { return std::tie(__VA_ARGS__); }                          \
  auto fields() const { return std::tie(__VA_ARGS__); }                    \
  friend bool operator==(const Name&, const Name&) = default

// Declares a struct without fields: a message or variant that is its tag alone.
#define ORVIX_UNIT(Name)                                                             \
  struct Name {                                                                      \
    static constexpr ::orvix::protocol::Shape k_shape = ::orvix::protocol::Shape::unit; \
    static constexpr std::string_view k_type_name = #Name;                           \
    static constexpr std::string_view k_field_list = "";                             \
    std::tuple<> fields() const { return {}; }                                       \
    friend bool operator==(const Name&, const Name&) = default;                      \
  }

// Declares a fieldless enumeration whose variants are numbered 0, 1, ... in declaration order.
#define ORVIX_ENUM(Name, ...)                                                             \
  enum class Name : std::uint8_t { __VA_ARGS__ };                                          \
  constexpr ::orvix::protocol::EnumNames orvix_enum_names(Name) { return {#Name, #__VA_ARGS__}; }
