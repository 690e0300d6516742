// The conversation on one connection: message frames, keep-alives, the hello and
// `send_request` with its reply deadline and side messages. Owns the exchange rules; the
// transport is connection.hpp's and the meaning of replies is answers.hpp's. Includes Asio.
#pragma once

#include <functional>
#include <optional>

#include "orvix/protocol/client_messages.hpp"
#include "orvix/protocol/device_record.hpp"
#include "src/net/answers.hpp"
#include "src/net/connection.hpp"

namespace orvix::launcher::net {

/// The launcher's name in the hello's client identification.
inline constexpr std::string_view k_client_product = "orvix-launcher";

/// The client identification the hello sends: the launcher's name, a slash and its built-in
/// version ("orvix-launcher/0.1.11"), so that a build of another version announces its own.
std::string client_name();

/// Encodes `message` and sends it as one frame.
asio::awaitable<Expected<Ok, RequestError>> write_frame(ServerConnection& connection,
                                                        const protocol::ClientMessage& message);

/// The next server message that is not a keep-alive: pings are answered, pongs skipped, a
/// `Kicked` becomes its failure text.
asio::awaitable<Expected<protocol::ServerMessage, RequestError>> read_frame(ServerConnection& connection);

/// Sends `Hello` and reads its answer; no timer of its own (the caller bounds it).
asio::awaitable<Expected<Ok, RequestError>> exchange_hello(ServerConnection& connection);

/// Where the device report comes from: the prepared copy of the device store, or nothing
/// while it has not been collected.
using DeviceReportSource = std::function<std::optional<protocol::DeviceRecord>()>;

/// The device store's report in the current interface language.
std::optional<protocol::DeviceRecord> stored_device_report();

/// One request over a fresh connection: connect, hello, the device report where due, the
/// request, and its reply within the reply limit; then the orderly close.
asio::awaitable<RequestResult> send_request(std::string host, std::uint16_t port, protocol::ClientMessage request,
                                            DeviceReportSource device_report = stored_device_report);

}  // namespace orvix::launcher::net
