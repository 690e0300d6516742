// The member definitions of the message encoder and decoder, shared by the two translation units
// that instantiate them (one per enumeration, to keep each compile small).
#pragma once

#include "orvix/protocol/message_codec.hpp"

namespace orvix::protocol {

template <class M>
struct MessageEncoder<M>::Impl {
  Columns<M> columns;
};

template <class M>
MessageEncoder<M>::MessageEncoder() : impl_(std::make_unique<Impl>()) {}
// Defaulted here, after Impl is defined, because destroying an Impl needs its complete type.
template <class M>
MessageEncoder<M>::~MessageEncoder() = default;
template <class M>
MessageEncoder<M>::MessageEncoder(MessageEncoder&&) noexcept = default;
template <class M>
MessageEncoder<M>& MessageEncoder<M>::operator=(MessageEncoder&&) noexcept = default;
// Only gathers the message into the columns; collect writes the bytes.
template <class M>
void MessageEncoder<M>::encode(const M& message) {
  impl_->columns.push(message);
}
template <class M>
void MessageEncoder<M>::collect(Bytes& out) const {
  impl_->columns.write(out);
}

template <class M>
struct MessageDecoder<M>::Impl {
  Columns<M> columns;
  bool used_up = false;
};

template <class M>
MessageDecoder<M>::MessageDecoder() : impl_(std::make_unique<Impl>()) {}
template <class M>
MessageDecoder<M>::~MessageDecoder() = default;
template <class M>
MessageDecoder<M>::MessageDecoder(MessageDecoder&&) noexcept = default;
template <class M>
MessageDecoder<M>& MessageDecoder<M>::operator=(MessageDecoder&&) noexcept = default;
// An empty payload is refused even for a count of 0. Left-over bytes are no error here but are
// recorded for used_up, which a failed call leaves as it was.
template <class M>
Expected<Ok, DecodeError> MessageDecoder<M>::populate(std::span<const std::uint8_t> payload, std::size_t count) {
  Reader in(payload);
  if (payload.empty() || !impl_->columns.read(in, count)) return unexpected(DecodeError{});
  impl_->used_up = in.remaining() == 0;
  return Ok{};
}
template <class M>
bool MessageDecoder<M>::used_up() const noexcept {
  return impl_->used_up;
}
// Takes from the columns that populate filled, so a successful populate has to come first.
template <class M>
M MessageDecoder<M>::next() {
  return impl_->columns.take();
}

// encode_one must produce what decode_payload reads, a payload with a count of 1.
template <class M>
Bytes encode_payload(const M& message) {
  Bytes out;
  encode_one(message, out);
  return out;
}

// The payload must hold exactly one message, so trailing bytes are refused and not ignored.
// used_up is asked only once populate has succeeded, since before that it says nothing about this
// payload.
template <class M>
Expected<M, DecodeError> decode_payload(std::span<const std::uint8_t> payload) {
  MessageDecoder<M> decoder;
  if (!decoder.populate(payload, 1) || !decoder.used_up()) return unexpected(DecodeError{});
  return decoder.next();
}

}  // namespace orvix::protocol
