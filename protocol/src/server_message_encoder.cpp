// Instantiates the ServerMessage encoder alone; its decoder lives in a unit of its own so that neither
// compile grows too large.
#include "message_codec_impl.hpp"

namespace orvix::protocol {

template class MessageEncoder<ServerMessage>;

Bytes encode_server_payload(const ServerMessage& message) { return encode_payload(message); }

}  // namespace orvix::protocol
