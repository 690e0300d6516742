// The out-of-line members of `MessageVariant`, included only by the two files that instantiate
// them (one per enumeration), so that no other file can generate them again.
#pragma once

#include "orvix/protocol/message_variant.hpp"

namespace orvix::protocol {

template <class... A>
MessageVariant<A...>::MessageVariant() : variant_type() {}
template <class... A>
MessageVariant<A...>::MessageVariant(variant_type&& value) noexcept(k_nothrow_move) : variant_type(std::move(value)) {}
template <class... A>
MessageVariant<A...>::MessageVariant(const MessageVariant& other) : variant_type(other.as_variant()) {}
template <class... A>
MessageVariant<A...>::MessageVariant(MessageVariant&& other) noexcept(k_nothrow_move)
    : variant_type(std::move(static_cast<variant_type&>(other))) {}
template <class... A>
MessageVariant<A...>& MessageVariant<A...>::operator=(const MessageVariant& other) {
  variant_type::operator=(other.as_variant());
  return *this;
}
template <class... A>
MessageVariant<A...>& MessageVariant<A...>::operator=(MessageVariant&& other) noexcept(k_nothrow_move) {
  variant_type::operator=(std::move(static_cast<variant_type&>(other)));
  return *this;
}
template <class... A>
MessageVariant<A...>::~MessageVariant() {}  // GCC 12 cannot instantiate an out-of-line "= default" member explicitly

}  // namespace orvix::protocol

/// Generates every out-of-line member of the message enumeration `M` in this file. `M` is the
/// alias, since the template-id would spell out more than a hundred alternatives; clang's
/// pedantic mode asks for the template-id there, GCC takes the alias as it is.
#if defined(__clang__)
#define ORVIX_MESSAGE_VARIANT_ALIAS_BEGIN \
  _Pragma("clang diagnostic push") _Pragma("clang diagnostic ignored \"-Wpedantic\"")
#define ORVIX_MESSAGE_VARIANT_ALIAS_END _Pragma("clang diagnostic pop")
#else
#define ORVIX_MESSAGE_VARIANT_ALIAS_BEGIN
#define ORVIX_MESSAGE_VARIANT_ALIAS_END
#endif
#define ORVIX_INSTANTIATE_MESSAGE_VARIANT(M)                \
  ORVIX_MESSAGE_VARIANT_ALIAS_BEGIN                         \
  template M::MessageVariant();                             \
  template M::MessageVariant(M::variant_type&&);            \
  template M::MessageVariant(const M&);                     \
  template M::MessageVariant(M&&);                          \
  template M& M::operator=(const M&);                       \
  template M& M::operator=(M&&);                            \
  template M::~MessageVariant();                            \
  ORVIX_MESSAGE_VARIANT_ALIAS_END
