/*
 * Instantiates the ServerMessage encoder and decoder and offers the one-message templates as plain
 * functions, so callers need not include the template definitions.
 */
#include "message_codec_impl.hpp"

namespace orvix::protocol {

template class MessageEncoder<ServerMessage>;
template class MessageDecoder<ServerMessage>;

Bytes encode_server_payload(const ServerMessage& message) { return encode_payload(message); }

Expected<ServerMessage, DecodeError> decode_server_payload(std::span<const std::uint8_t> payload) {
  return decode_payload<ServerMessage>(payload);
}

}  // namespace orvix::protocol
