// The copy, move and destruction of `ClientMessage`, generated here once for the whole tree.
#include "message_variant_impl.hpp"
#include "orvix/protocol/client_messages.hpp"

namespace orvix::protocol {

ORVIX_INSTANTIATE_MESSAGE_VARIANT(ClientMessage)

}  // namespace orvix::protocol
