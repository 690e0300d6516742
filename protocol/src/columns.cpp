/*
 * Packs columns of bytes, integers, variant indexes and lengths into a compact byte stream and
 * reads them back. The byte and integer writers scan a whole column, then store its values either
 * as they are or as offsets from the minimum; a header byte records the choice, odd meaning that a
 * minimum follows. Integers narrowed to one byte pass through the byte column, and lengths are
 * built from both kinds. No element count is written, so a reader must be given the writer's
 * count, width and number of variants.
 */
#include "orvix/protocol/columns.hpp"

#include <algorithm>
#include <array>

namespace orvix::protocol {
namespace {

// Indexed by mode: how many digits of k_base[mode] share one byte. The base raised to this count
// must stay within 256, as 6 * 6 * 6 = 216 does, or the sum in pack would not fit a byte.
constexpr std::array<unsigned, 6> k_per_byte = {1, 2, 3, 4, 5, 8};
constexpr std::array<unsigned, 6> k_base = {256, 16, 6, 4, 3, 2};

// Values already fit the mode; the caller guarantees it.
void pack(std::span<const std::uint8_t> values, unsigned mode, std::uint8_t minimum, Bytes& out) {
  if (mode == 0) {
    for (std::uint8_t v : values) out.push_back(static_cast<std::uint8_t>(v - minimum));
    return;
  }
  const unsigned per = k_per_byte[mode];
  const unsigned base = k_base[mode];
  // The first value of a group is its lowest digit: in mode 2 the values 5, 1, 3 become 5 + 1 * 6
  // + 3 * 36 = 119.
  for (std::size_t i = 0; i < values.size(); i += per) {
    unsigned byte = 0;
    unsigned scale = 1;
    for (std::size_t k = i; k < std::min(values.size(), i + per); ++k) {
      byte += static_cast<unsigned>(static_cast<std::uint8_t>(values[k] - minimum)) * scale;
      scale *= base;
    }
    out.push_back(static_cast<std::uint8_t>(byte));
  }
}

// Digits above the base are taken modulo the base, so an over-large packed byte still decodes.
bool unpack(Reader& in, std::size_t n, unsigned mode, std::vector<std::uint8_t>& out) {
  const unsigned per = k_per_byte[mode];
  std::span<const std::uint8_t> bytes;
  if (!in.take((n + per - 1) / per, bytes)) return false;
  out.reserve(out.size() + n);
  if (mode == 0) {
    out.insert(out.end(), bytes.begin(), bytes.end());
    return true;
  }
  const unsigned base = k_base[mode];
  for (std::size_t i = 0; i < n; ++i) {
    unsigned byte = bytes[i / per];
    // For 119 in mode 2, one division gives 19, and 19 % 6 is the second value, 1.
    for (std::size_t k = 0; k < i % per; ++k) byte /= base;
    out.push_back(static_cast<std::uint8_t>(byte % base));
  }
  return true;
}

// The answer is capped at max_width, the column's own width; with a cap of 8, 300 needs 2 bytes
// and 70000 needs 4.
unsigned width_for(std::uint64_t v, unsigned max_width) {
  if (v <= 0xFF) return 1;
  if (v <= 0xFFFF || max_width == 2) return 2;
  if (v <= 0xFFFFFFFFu || max_width == 4) return 4;
  return 8;
}

// The loop ends only if halving full can reach width; halvings(8, 2) is 2, and the reader undoes
// it with width >> k.
unsigned halvings(unsigned full, unsigned width) {
  unsigned k = 0;
  while ((full >> k) != width) ++k;
  return k;
}

void put_le(std::uint64_t v, unsigned width, Bytes& out) {
  for (unsigned i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint64_t get_le(std::span<const std::uint8_t> bytes) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) v |= std::uint64_t{bytes[i]} << (8 * i);
  return v;
}

std::uint64_t width_mask(unsigned width) {
  // Eight bytes are handled apart because shifting a 64-bit value by 64 is undefined.
  return width == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * width)) - 1;
}

void write_narrowed(std::span<const std::uint64_t> values, std::uint64_t minimum, unsigned width, Bytes& out) {
  // One-byte offsets can shrink again, since write_byte_column adds its own header and may pack
  // several into a byte.
  if (width == 1) {
    std::vector<std::uint8_t> small(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) small[i] = static_cast<std::uint8_t>(values[i] - minimum);
    write_byte_column(small, out);
    return;
  }
  for (std::uint64_t v : values) put_le(v - minimum, width, out);
}

}  // namespace

// Picks the densest mode whose base is above m: 5 fits base 6 (mode 2), while 6 already needs base
// 16 (mode 1).
unsigned mode_for_max(std::uint64_t m) noexcept {
  if (m >= 16) return 0;
  if (m >= 6) return 1;
  if (m >= 4) return 2;
  if (m == 3) return 3;
  if (m == 2) return 4;
  return 5;
}

void write_byte_column(std::span<const std::uint8_t> values, Bytes& out) {
  // read_byte_column makes the same test on n, so both limits must change together.
  if (values.size() <= 2) {
    out.insert(out.end(), values.begin(), values.end());
    return;
  }
  const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
  const unsigned mode_max = mode_for_max(*hi);
  const unsigned mode_range = mode_for_max(static_cast<unsigned>(*hi - *lo));
  // The minimum costs an extra byte, so offsets are used only if they reach a denser mode. Six
  // values from 100 to 103 give mode 3: header 5, minimum 100 and two packed bytes, against seven
  // bytes in mode 0.
  if (values.size() >= 6 && mode_range > mode_max) {
    out.push_back(static_cast<std::uint8_t>(2 * mode_range - 1));
    out.push_back(*lo);
    pack(values, mode_range, *lo, out);
  } else {
    out.push_back(static_cast<std::uint8_t>(2 * mode_max));
    pack(values, mode_max, 0, out);
  }
}

void write_int_column(std::span<const std::uint64_t> values, unsigned width, Bytes& out) {
  if (values.empty()) return;
  // A header could save nothing here, as a header and one byte are as long as the value itself.
  if (width == 2 && values.size() == 1) {
    put_le(values[0], 2, out);
    return;
  }
  const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
  const unsigned width_max = width_for(*hi, width);
  const unsigned width_range = width_for(*hi - *lo, width);
  // Headers work as for bytes, with halvings in place of the mode. Six values from 1000 to 1005 at
  // width 8 give header 5, the minimum in 8 bytes, then a byte column of 0 to 5.
  if (values.size() >= 6 && width_range < width_max) {
    out.push_back(static_cast<std::uint8_t>(2 * halvings(width, width_range) - 1));
    put_le(*lo, width, out);
    write_narrowed(values, *lo, width_range, out);
  } else {
    out.push_back(static_cast<std::uint8_t>(2 * halvings(width, width_max)));
    write_narrowed(values, 0, width_max, out);
  }
}

void write_variant_column(std::span<const std::uint8_t> values, unsigned variants, Bytes& out) {
  // Both sides derive the mode from variants, so no header is needed, but a new number of variants
  // can change the layout.
  pack(values, variants > 16 ? 0 : mode_for_max(variants - 1), 0, out);
}

void write_length_column(std::span<const std::uint64_t> lengths, Bytes& out) {
  std::vector<std::uint8_t> small(lengths.size());
  std::vector<std::uint64_t> wide;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    // 255 marks a length stored in the wide column, so 255 itself goes there too: 3, 255, 1000
    // become the bytes 3, 255, 255 and the wide values 255, 1000.
    small[i] = static_cast<std::uint8_t>(std::min<std::uint64_t>(lengths[i], 255));
    if (lengths[i] >= 255) wide.push_back(lengths[i]);
  }
  write_byte_column(small, out);
  write_int_column(wide, 8, out);
}

bool Reader::take(std::size_t n, std::span<const std::uint8_t>& out) noexcept {
  // Nothing has changed yet when this fails, so pos_ and out keep their values.
  if (n > remaining()) return false;
  out = data_.subspan(pos_, n);
  pos_ += n;
  return true;
}

bool read_byte_column(Reader& in, std::size_t n, std::vector<std::uint8_t>& out) {
  std::span<const std::uint8_t> bytes;
  if (n <= 2) {
    if (!in.take(n, bytes)) return false;
    out.insert(out.end(), bytes.begin(), bytes.end());
    return true;
  }
  if (!in.take(1, bytes)) return false;
  const unsigned header = bytes[0];
  // The writer's largest header is 2 * 5; a higher one would make mode index past k_per_byte.
  if (header > 10) return false;
  const unsigned mode = (header + 1) / 2;
  std::uint8_t minimum = 0;
  if (header % 2 == 1) {
    if (!in.take(1, bytes)) return false;
    minimum = bytes[0];
  }
  const std::size_t first = out.size();
  if (!unpack(in, n, mode, out)) return false;
  for (std::size_t i = first; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(out[i] + minimum);
  return true;
}

bool read_int_column(Reader& in, std::size_t n, unsigned width, std::vector<std::uint64_t>& out) {
  std::span<const std::uint8_t> bytes;
  if (n == 0) return true;
  if (width == 2 && n == 1) {
    if (!in.take(2, bytes)) return false;
    out.push_back(get_le(bytes));
    return true;
  }
  if (!in.take(1, bytes)) return false;
  const unsigned header = bytes[0];
  // Twice the number of halvings that bring width down to one byte, so used is at least 1.
  const unsigned max_header = width == 2 ? 2 : width == 4 ? 4 : 6;
  if (header > max_header) return false;
  const unsigned k = (header + 1) / 2;
  std::uint64_t minimum = 0;
  if (header % 2 == 1) {
    if (!in.take(width, bytes)) return false;
    minimum = get_le(bytes);
  }
  const unsigned used = width >> k;
  // Makes offset plus minimum wrap at the column's width: at width 2, 0xFFFF + 1 gives 0.
  const std::uint64_t mask = width_mask(width);
  if (used == 1) {
    std::vector<std::uint8_t> small;
    if (!in.can_hold_bits(n) || !read_byte_column(in, n, small)) return false;
    out.reserve(out.size() + n);
    for (std::uint8_t v : small) out.push_back((v + minimum) & mask);
    return true;
  }
  // Dividing here keeps n * used below from overflowing.
  if (n > in.remaining() / used) return false;
  if (!in.take(n * used, bytes)) return false;
  out.reserve(out.size() + n);
  for (std::size_t i = 0; i < n; ++i) out.push_back((get_le(bytes.subspan(i * used, used)) + minimum) & mask);
  return true;
}

bool read_variant_column(Reader& in, std::size_t n, unsigned variants, std::vector<std::uint8_t>& out) {
  const std::size_t first = out.size();
  if (!unpack(in, n, variants > 16 ? 0 : mode_for_max(variants - 1), out)) return false;
  // The base can exceed the number of variants: five variants use base 6, so a digit of 5 can turn
  // up and must be refused.
  return std::all_of(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(),
                     [variants](std::uint8_t v) { return v < variants; });
}

bool read_length_column(Reader& in, std::size_t n, std::vector<std::uint64_t>& lengths, std::uint64_t& total) {
  std::vector<std::uint8_t> small;
  if (!in.can_hold_bits(n) || !read_byte_column(in, n, small)) return false;
  const auto escaped = static_cast<std::size_t>(std::count(small.begin(), small.end(), std::uint8_t{255}));
  std::vector<std::uint64_t> wide;
  // One wide value is read for each 255, which keeps next_wide within bounds below.
  if (!read_int_column(in, escaped, 8, wide)) return false;
  lengths.reserve(lengths.size() + n);
  total = 0;
  std::size_t next_wide = 0;
  for (std::uint8_t s : small) {
    const std::uint64_t length = s == 255 ? wide[next_wide++] : s;
    // total never passes the limit, so this difference cannot wrap, whereas total + length could.
    if (length > k_max_length_total - total) return false;
    total += length;
    lengths.push_back(length);
  }
  return true;
}

bool is_valid_utf8(std::span<const std::uint8_t> text) noexcept {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::uint8_t b = text[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t extra = 0;
    std::uint32_t cp = 0;
    // The smallest code point that needs this many bytes; it rules out overlong forms such as C0
    // 80, which decodes to 0.
    std::uint32_t lowest = 0;
    if ((b & 0xE0) == 0xC0) {
      extra = 1, cp = b & 0x1F, lowest = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2, cp = b & 0x0F, lowest = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3, cp = b & 0x07, lowest = 0x10000;
    } else {
      return false;
    }
    if (text.size() - i <= extra) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const std::uint8_t c = text[i + k];
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < lowest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace orvix::protocol
