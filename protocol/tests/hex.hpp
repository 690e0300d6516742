// Test helper: hexadecimal text to bytes and back, so golden vectors read as the format lists them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "orvix/protocol/columns.hpp"

namespace orvix::protocol::test {

/// Bytes of a hexadecimal text; blanks and dots between bytes are ignored.
inline std::vector<std::uint8_t> hex(std::string_view text) {
  std::vector<std::uint8_t> out;
  int high = -1;
  for (char c : text) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  return out;
}

/// The bytes of an encoder's output as a plain vector, for comparison with `hex`.
inline std::vector<std::uint8_t> plain(const Bytes& b) { return {b.begin(), b.end()}; }

}  // namespace orvix::protocol::test
