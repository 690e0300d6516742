/*
 * Instantiates the ClientMessage encoder and decoder and offers the one-message templates as plain
 * functions, so callers need not include the template definitions.
 */
#include "message_codec_impl.hpp"

namespace orvix::protocol {

template class MessageEncoder<ClientMessage>;
template class MessageDecoder<ClientMessage>;

Bytes encode_client_payload(const ClientMessage& message) { return encode_payload(message); }

Expected<ClientMessage, DecodeError> decode_client_payload(std::span<const std::uint8_t> payload) {
  return decode_payload<ClientMessage>(payload);
}

}  // namespace orvix::protocol
