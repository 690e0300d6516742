// Owns the property the server-frame fuzzer checks, shared with the test that replays its seed
// corpus: a payload either fails to decode every time, or decodes to a value that re-encodes and
// decodes back to itself, the same way every time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "orvix/protocol/message_codec.hpp"

namespace orvix::protocol {

/// Frames are at most 64 KiB; larger inputs are not frames the connection would ever decode.
inline constexpr std::size_t k_max_fuzz_frame = 65536;

/// Whether `payload` keeps the decoder's promises (see above).
inline bool server_frame_is_consistent(std::span<const std::uint8_t> payload) {
  if (payload.size() > k_max_fuzz_frame) return true;
  auto first = decode_server_payload(payload);
  auto second = decode_server_payload(payload);
  if (first.has_value() != second.has_value()) return false;
  if (!first) return true;
  if (!(*first == *second)) return false;
  const Bytes again = encode_server_payload(*first);
  auto back = decode_server_payload(again);
  return back.has_value() && *back == *first;
}

}  // namespace orvix::protocol
