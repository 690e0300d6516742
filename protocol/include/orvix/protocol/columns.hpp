// Owns the column kinds of the wire encoding: the byte packer, integer, variant, length and text
// columns, each written and read on its own. It knows nothing of messages; codec.hpp composes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "orvix/secret_string.hpp"

namespace orvix::protocol {

/// Every encoded payload lands in a buffer that is wiped on release, since client payloads carry
/// passwords and codes and server payloads carry tokens.
using Bytes = SecretBytes;

/// Largest total that one length column may announce; larger sums are refused as hostile.
inline constexpr std::uint64_t k_max_length_total = (std::uint64_t{1} << 51) - 2;

/// Packing mode (0 to 5) for a largest value m; mode 0 is plain bytes, mode 5 one bit a value.
[[nodiscard]] unsigned mode_for_max(std::uint64_t m) noexcept;

/// Writes a byte column (header only from three values on, offset form only from six).
void write_byte_column(std::span<const std::uint8_t> values, Bytes& out);

/// Writes an integer column of `width` bytes (2, 4 or 8), narrowed and offset as the format says.
void write_int_column(std::span<const std::uint64_t> values, unsigned width, Bytes& out);

/// Writes a variant column of an enumeration with `variants` variants (2 to 256): packed digits,
/// no header.
void write_variant_column(std::span<const std::uint8_t> values, unsigned variants, Bytes& out);

/// Writes a length column: one small byte per length, then the wide lengths of those >= 255.
void write_length_column(std::span<const std::uint64_t> lengths, Bytes& out);

/// Cursor over one payload. Every read either succeeds whole or fails; a failed read leaves the
/// cursor anywhere, since the caller discards the whole decode.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}
  /// Bytes not read yet.
  [[nodiscard]] std::size_t remaining() const noexcept { return data_.size() - pos_; }
  /// Whether `count` values of at least one bit each could still fit in the payload; checked
  /// before anything is reserved for a count read from the payload.
  [[nodiscard]] bool can_hold_bits(std::uint64_t count) const noexcept { return count / 8 <= remaining(); }
  /// Takes `n` bytes, or fails when fewer remain.
  [[nodiscard]] bool take(std::size_t n, std::span<const std::uint8_t>& out) noexcept;
  /// Offset of the next byte in the payload.
  [[nodiscard]] std::size_t position() const noexcept { return pos_; }
  [[nodiscard]] std::span<const std::uint8_t> data() const noexcept { return data_; }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

/// Reads a byte column of `n` values (appended to `out`).
[[nodiscard]] bool read_byte_column(Reader& in, std::size_t n, std::vector<std::uint8_t>& out);

/// Reads an integer column of `n` values of `width` bytes (appended to `out`, zero-extended).
[[nodiscard]] bool read_int_column(Reader& in, std::size_t n, unsigned width, std::vector<std::uint64_t>& out);

/// Reads a variant column of `n` values; fails on a value of `variants` or more.
[[nodiscard]] bool read_variant_column(Reader& in, std::size_t n, unsigned variants, std::vector<std::uint8_t>& out);

/// Reads a length column of `n` lengths and gives their checked total.
[[nodiscard]] bool read_length_column(Reader& in, std::size_t n, std::vector<std::uint64_t>& lengths,
                                      std::uint64_t& total);

/// Whether `text` is well-formed UTF-8: no overlong forms, surrogates, values above U+10FFFF or
/// cut sequences.
[[nodiscard]] bool is_valid_utf8(std::span<const std::uint8_t> text) noexcept;

}  // namespace orvix::protocol
