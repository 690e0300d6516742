// Owns `MessageVariant`, the type of the two message enumerations: a std::variant of their
// messages whose copy, move and destruction are compiled once, in the protocol library.
//
// Generated inline, those few members of a variant of more than a hundred alternatives cost every
// file that copies or moves a message some twenty seconds of compilation. Declared here and
// instantiated explicitly beside the codec, they cost a call. Everything else is the variant's own:
// std::visit, std::get_if, std::holds_alternative, std::variant_size and std::variant_alternative
// take a MessageVariant as they take the variant, and an alternative converts to it implicitly.
#pragma once

#include <type_traits>
#include <utility>
#include <variant>

namespace orvix::protocol {

template <class... A>
class MessageVariant : public std::variant<A...> {
 public:
  using variant_type = std::variant<A...>;
  static constexpr bool k_nothrow_move = std::is_nothrow_move_constructible_v<variant_type>;

  using variant_type::variant_type;
  using variant_type::operator=;

  /// The first message with its fields at their defaults, as a variant default-constructs.
  MessageVariant();
  /// Takes over a variant (the decoder builds one).
  explicit MessageVariant(variant_type&& value) noexcept(k_nothrow_move);
  MessageVariant(const MessageVariant& other);
  MessageVariant(MessageVariant&& other) noexcept(k_nothrow_move);
  MessageVariant& operator=(const MessageVariant& other);
  MessageVariant& operator=(MessageVariant&& other) noexcept(k_nothrow_move);
  ~MessageVariant();

  /// The variant itself, for generic code written against std::variant.
  [[nodiscard]] const variant_type& as_variant() const noexcept { return *this; }
};

}  // namespace orvix::protocol

// A message enumeration is sized and indexed as the variant it is.
template <class... A>
struct std::variant_size<orvix::protocol::MessageVariant<A...>> : std::variant_size<std::variant<A...>> {};
template <std::size_t I, class... A>
struct std::variant_alternative<I, orvix::protocol::MessageVariant<A...>> : std::variant_alternative<I, std::variant<A...>> {};
