// Instantiates the ServerMessage decoder alone; see server_message_encoder.cpp.
#include "message_codec_impl.hpp"

namespace orvix::protocol {

template class MessageDecoder<ServerMessage>;

Expected<ServerMessage, DecodeError> decode_server_payload(std::span<const std::uint8_t> payload) {
  return decode_payload<ServerMessage>(payload);
}

}  // namespace orvix::protocol
