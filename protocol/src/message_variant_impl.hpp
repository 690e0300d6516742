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

/// Generates every out-of-line member of the message enumeration `M` in this file.
#define ORVIX_INSTANTIATE_MESSAGE_VARIANT(M)                \
  template M::MessageVariant();                             \
  template M::MessageVariant(M::variant_type&&);            \
  template M::MessageVariant(const M&);                     \
  template M::MessageVariant(M&&);                          \
  template M& M::operator=(const M&);                       \
  template M& M::operator=(M&&);                            \
  template M::~MessageVariant()
