// Instantiates the ClientMessage decoder alone; see client_message_encoder.cpp.
#include "message_codec_impl.hpp"

namespace orvix::protocol {

template class MessageDecoder<ClientMessage>;

Expected<ClientMessage, DecodeError> decode_client_payload(std::span<const std::uint8_t> payload) {
  return decode_payload<ClientMessage>(payload);
}

}  // namespace orvix::protocol
