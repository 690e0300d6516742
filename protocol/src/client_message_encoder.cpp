// Instantiates the ClientMessage encoder alone; its decoder lives in a unit of its own so that neither
// compile grows too large.
#include "message_codec_impl.hpp"

namespace orvix::protocol {

template class MessageEncoder<ClientMessage>;

Bytes encode_client_payload(const ClientMessage& message) { return encode_payload(message); }

}  // namespace orvix::protocol
