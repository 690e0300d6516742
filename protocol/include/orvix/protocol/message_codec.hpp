// Owns the encoder and decoder objects of the two message enumerations and the one-call payload
// helpers built on them. Frames (the four-byte length) belong to the connection, not here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "orvix/expected.hpp"
#include "orvix/protocol/client_messages.hpp"
#include "orvix/protocol/codec.hpp"
#include "orvix/protocol/server_messages.hpp"

namespace orvix::protocol {

/// Gathers messages into their columns; `collect` writes the payload. Encoding never fails.
template <class M>
class MessageEncoder {
 public:
  MessageEncoder();
  ~MessageEncoder();
  MessageEncoder(MessageEncoder&&) noexcept;
  MessageEncoder& operator=(MessageEncoder&&) noexcept;
  /// Appends one message to the batch.
  void encode(const M& message);
  /// Appends every column, in declaration order, to `out`.
  void collect(Bytes& out) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// Reads one payload into its columns, then hands out the messages. One decoder serves one
/// payload, which must stay alive until the last message has been taken.
template <class M>
class MessageDecoder {
 public:
  MessageDecoder();
  ~MessageDecoder();
  MessageDecoder(MessageDecoder&&) noexcept;
  MessageDecoder& operator=(MessageDecoder&&) noexcept;
  /// Reads every column of a batch of `count` messages; fails on anything the format refuses.
  /// On failure the decoder holds nothing usable and must be dropped.
  [[nodiscard]] Expected<Ok, DecodeError> populate(std::span<const std::uint8_t> payload, std::size_t count);
  /// Whether the populated columns used the whole payload; a byte left over is a failure.
  [[nodiscard]] bool used_up() const noexcept;
  /// The next message of a populated batch; cannot fail once `populate` succeeded.
  M next();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

using ClientMessageEncoder = MessageEncoder<ClientMessage>;
using ServerMessageEncoder = MessageEncoder<ServerMessage>;
using ClientMessageDecoder = MessageDecoder<ClientMessage>;
using ServerMessageDecoder = MessageDecoder<ServerMessage>;

extern template class MessageEncoder<ClientMessage>;
extern template class MessageEncoder<ServerMessage>;
extern template class MessageDecoder<ClientMessage>;
extern template class MessageDecoder<ServerMessage>;

/// A new encoder with every column empty.
inline ClientMessageEncoder new_client_message_encoder() { return {}; }
/// Adds one message to the encoder's columns.
inline void encode_client_message(ClientMessageEncoder& e, const ClientMessage& m) { e.encode(m); }
/// Writes the encoder's columns to the end of `out`: the payload.
inline void collect_client_message(const ClientMessageEncoder& e, Bytes& out) { e.collect(out); }

/// A new decoder with every column empty.
inline ServerMessageDecoder new_server_message_decoder() { return {}; }
/// Reads the columns of `count` messages (always 1 on the wire) from `payload`.
inline Expected<Ok, DecodeError> populate_server_message(ServerMessageDecoder& d,
                                                         std::span<const std::uint8_t> payload,
                                                         std::size_t count) {
  return d.populate(payload, count);
}
/// Assembles the next message of a populated decoder.
inline ServerMessage decode_server_message(ServerMessageDecoder& d) { return d.next(); }

/// The payload of one client message.
Bytes encode_client_payload(const ClientMessage& message);
/// The payload of one server message (for tests and the test server).
Bytes encode_server_payload(const ServerMessage& message);
/// Decodes a payload that must hold exactly one server message and nothing more.
Expected<ServerMessage, DecodeError> decode_server_payload(std::span<const std::uint8_t> payload);
/// Decodes a payload that must hold exactly one client message (for the test server).
Expected<ClientMessage, DecodeError> decode_client_payload(std::span<const std::uint8_t> payload);

}  // namespace orvix::protocol
