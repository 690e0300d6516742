/*
 * Answers one line of text by splitting it at the first space, turning the hex into bytes and
 * passing them through the decoder and then the encoder of the named direction. The first step
 * that fails ends the call with its own error text, and nothing is kept between calls.
 */
#include "dump_line.hpp"

#include <optional>
#include <vector>

#include "orvix/protocol/log_form.hpp"
#include "orvix/protocol/message_codec.hpp"

namespace orvix::protocol {
namespace {

// Empty text gives an empty vector, not a failure, so "client " with nothing after the space still
// reaches the decoder.
std::optional<std::vector<std::uint8_t>> parse_hex(std::string_view text) {
  // Also keeps text[i + 1] in the loop below within range.
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 2);
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = digit(text[i]);
    const int lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return out;
}

std::string to_hex(const Bytes& bytes) {
  static constexpr char k_digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out.push_back(k_digits[b >> 4]);
    out.push_back(k_digits[b & 0xF]);
  }
  return out;
}

}  // namespace

std::string dump_line(std::string_view line) {
  // A line that ended in CR LF still carries its '\r' after getline; left on, it would make the
  // digit count odd and the hex invalid.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return "error expected \"client HEX\" or \"server HEX\"";
  const std::string_view direction = line.substr(0, space);
  if (direction != "client" && direction != "server") return "error unknown direction";
  const auto payload = parse_hex(line.substr(space + 1));
  if (!payload) return "error invalid hexadecimal";
  if (direction == "client") {
    auto message = decode_client_payload(*payload);
    if (!message) return "error invalid client message";
    return "ok " + to_hex(encode_client_payload(*message));
  }
  auto message = decode_server_payload(*payload);
  if (!message) return "error invalid server message";
  return "ok " + to_hex(encode_server_payload(*message)) + " " + fmt_server_message(*message);
}

}  // namespace orvix::protocol
