// The copy, move and destruction of `ServerMessage`, generated here once for the whole tree.
#include "message_variant_impl.hpp"
#include "orvix/protocol/server_messages.hpp"

namespace orvix::protocol {

ORVIX_INSTANTIATE_MESSAGE_VARIANT(ServerMessage)

}  // namespace orvix::protocol
