/*
 * Checks column writers and readers against fixed byte sequences in both directions, then against
 * cut, unusual and invalid input. A ColumnCase pairs values with their hexadecimal bytes, and
 * write_column and read_column choose the library call from its width, so one table serves each
 * kind of column. The bytes of a column do not say how many values it holds; the reader takes that
 * count from the case.
 */
#include "orvix/protocol/columns.hpp"

#include <gtest/gtest.h>

#include <numeric>

#include "hex.hpp"

namespace orvix::protocol {
namespace {

using test::hex;
using test::plain;

// One column of the format: `width` 1 is a byte column, 2/4/8 an integer column, 0 a length
// column, and a negative width -N a variant column of N variants.
struct ColumnCase {
  const char* name;
  int width;
  // Kept as 64-bit for every width; byte and variant columns narrow them to 8 bits, so values
  // there must stay below 256.
  std::vector<std::uint64_t> values;
  std::string bytes;
};

// Parentheses select the count constructor; braces would build the two-element list n, v.
std::vector<std::uint64_t> repeat(std::uint64_t v, std::size_t n) { return std::vector<std::uint64_t>(n, v); }
std::vector<std::uint64_t> range(std::uint64_t first, std::size_t n) {
  std::vector<std::uint64_t> v(n);
  std::iota(v.begin(), v.end(), first);
  return v;
}

Bytes write_column(const ColumnCase& c) {
  Bytes out;
  // Narrowed copy for the byte and variant writers; integer and length cases build it too but
  // never pass it on.
  std::vector<std::uint8_t> small(c.values.begin(), c.values.end());
  if (c.width == 1) write_byte_column(small, out);
  if (c.width > 1) write_int_column(c.values, static_cast<unsigned>(c.width), out);
  if (c.width == 0) write_length_column(c.values, out);
  if (c.width < 0) write_variant_column(small, static_cast<unsigned>(-c.width), out);
  return out;
}

// Takes only the width and the number of values from the case, never the values themselves.
// Success also requires that the input is used up, so a reader that stops early fails here.
bool read_column(const ColumnCase& c, std::span<const std::uint8_t> bytes, std::vector<std::uint64_t>& got) {
  Reader in(bytes);
  std::vector<std::uint8_t> small;
  bool ok = false;
  const std::size_t n = c.values.size();
  if (c.width == 1) ok = read_byte_column(in, n, small);
  if (c.width > 1) ok = read_int_column(in, n, static_cast<unsigned>(c.width), got);
  if (c.width == 0) {
    std::uint64_t total = 0;
    ok = read_length_column(in, n, got, total);
  }
  if (c.width < 0) ok = read_variant_column(in, n, static_cast<unsigned>(-c.width), small);
  // Byte and variant readers fill an 8-bit vector, widened here so that callers always compare
  // 64-bit values.
  if (c.width == 1 || c.width < 0) got.assign(small.begin(), small.end());
  return ok && in.remaining() == 0;
}

// k must stay below 64, since a wider shift is undefined.
std::uint64_t pow2(unsigned k) { return std::uint64_t{1} << k; }

// The worked examples of the format, followed by the boundaries of each header rule.
const std::vector<ColumnCase> k_golden = {
    {"byte 3,1,2", 1, {3, 1, 2}, "06 27"},
    {"byte 200..205", 1, range(200, 6), "03 C8 4E CF"},
    {"byte 0..9", 1, range(0, 10), "02 10 32 54 76 98"},
    {"byte 2,1,0,2,2,1", 1, {2, 1, 0, 2, 2, 1}, "08 DD 01"},
    {"bool column", -2, {0, 1, 1, 0, 1, 0, 0, 1, 1}, "96 01"},
    {"variant of 3", -3, {2, 1, 0, 2, 2, 1}, "DD 01"},
    {"uint32 1000..1005", 4, range(1000, 6), "03 E8 03 00 00 04 4E CF"},
    {"uint32 300", 4, {300}, "02 2C 01"},
    {"uint16 300", 2, {300}, "2C 01"},
    {"uint16 9,10", 2, {9, 10}, "02 09 0A"},
    {"uint16 300..305", 2, range(300, 6), "01 2C 01 04 4E CF"},
    {"uint64 2^40 pairs", 8, {pow2(40), pow2(40) + 7, pow2(40), pow2(40) + 7, pow2(40), pow2(40) + 7},
     "05 00 00 00 00 00 01 00 00 02 70 70 70"},
    {"uint32 300 x 70000", 4, repeat(70000, 300),
     "03 70 11 01 00 0A " + std::string(76, '0')},
    {"length 3,300", 0, {3, 300}, "03 FF 04 2C 01"},
    {"length 255", 0, {255}, "FF 06 FF"},
    {"length 254", 0, {254}, "FE"},
    // Boundaries.
    {"byte one value", 1, {7}, "07"},
    {"byte two values, no header", 1, {3, 200}, "03 C8"},
    {"byte three values get a header", 1, {1, 1, 1}, "0A 07"},
    {"byte five values never offset", 1, range(200, 5), "00 C8 C9 CA CB CC"},
    {"uint16 five values 300..304", 2, range(300, 5), "00 2C 01 2D 01 2E 01 2F 01 30 01"},
    {"uint32 one small value", 4, {5}, "04 05"},
    {"uint32 one wide value", 4, {70000}, "00 70 11 01 00"},
    {"uint64 one small value", 8, {5}, "06 05"},
    {"uint64 10^12", 8, {1000000000000}, "00 00 10 A5 D4 E8 00 00 00"},
    {"uint64 all ones", 8, {~std::uint64_t{0}}, "00 FF FF FF FF FF FF FF FF"},
    {"uint64 full range", 8, {0, ~std::uint64_t{0}}, "00 0000000000000000 FFFFFFFFFFFFFFFF"},
    {"length 300", 0, {300}, "FF 04 2C 01"},
    {"variant of 17", -17, {16, 0}, "10 00"},
    {"variant of 6", -6, {5, 5, 5, 1}, "D7 01"},
};

// Worked example: 3, 1, 2 is 06 27, where header 06 selects four values per byte and 27 hex is 10
// 01 11 in binary, read from the low end as 3, 1, 2. For 200 to 205, header 03 announces the
// offset C8 (200) and three base-6 digits per byte: 4E hex is 78 = 0 + 1*6 + 2*36, giving 0, 1, 2.
TEST(Columns, GoldenVectorsWriteAndReadBack) {
  for (const ColumnCase& c : k_golden) {
    SCOPED_TRACE(c.name);
    const auto expected = hex(c.bytes);
    EXPECT_EQ(plain(write_column(c)), expected);
    std::vector<std::uint64_t> got;
    ASSERT_TRUE(read_column(c, expected, got));
    EXPECT_EQ(got, c.values);
  }
}

// Cuts run from zero bytes to one short of the whole. As the reader knows the count, a missing
// byte must show as a failed read.
TEST(Columns, EveryStrictPrefixOfAGoldenColumnFails) {
  for (const ColumnCase& c : k_golden) {
    SCOPED_TRACE(c.name);
    const auto bytes = hex(c.bytes);
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
      std::vector<std::uint64_t> got;
      EXPECT_FALSE(read_column(c, std::span(bytes).first(cut), got)) << "prefix of " << cut;
    }
  }
}

// What a reader accepts although no writer produces it, and what it refuses.
TEST(Columns, ReaderToleratesNonCanonicalAndRefusesInvalid) {
  struct ReadCase {
    const char* name;
    int width;
    std::size_t count;
    const char* bytes;
    std::optional<std::vector<std::uint64_t>> values;  // nullopt: the read fails
  };
  // Three base-6 digits end at 215, yet FF is still read: 255 = 3 + 0*6 + 7*36, and the 7 is
  // reduced to 1, giving 3, 0, 1. Offsets wrap at the column's width: 250 + 15 is 265, which a
  // byte column reads as 9.
  const std::vector<ReadCase> cases = {
      {"byte mode 0 where mode 3 fits", 1, 3, "00 03 01 02", std::vector<std::uint64_t>{3, 1, 2}},
      {"mode-2 byte above 215", 1, 3, "04 FF", std::vector<std::uint64_t>{3, 0, 1}},
      {"mode-4 byte above 242", 1, 3, "08 FF", std::vector<std::uint64_t>{0, 1, 1}},
      {"offset that wraps", 1, 3, "01 FA FF 01", std::vector<std::uint64_t>{9, 9, 251}},
      {"unused bits of the last byte", -2, 9, "96 FF", std::vector<std::uint64_t>{0, 1, 1, 0, 1, 0, 0, 1, 1}},
      {"uint32 full width where 2 bytes fit", 4, 1, "00 2C 01 00 00", std::vector<std::uint64_t>{300}},
      {"uint16 offset wraps", 2, 2, "01 FF FF 02 03", std::vector<std::uint64_t>{1, 2}},
      {"wide length below 255", 0, 1, "FF 06 07", std::vector<std::uint64_t>{7}},
      {"byte header 11", 1, 3, "0B 00 00 00", std::nullopt},
      {"uint16 header 3", 2, 2, "03 00 00", std::nullopt},
      {"uint32 header 5", 4, 1, "05 00 00 00 00 00", std::nullopt},
      {"uint64 header 7", 8, 1, "07 00", std::nullopt},
      {"variant of 5 holding 5", -5, 1, "05", std::nullopt},
      {"variant of 12 holding 12", -12, 1, "0C", std::nullopt},
      {"variant of 16 holding 15", -16, 1, "0F", std::vector<std::uint64_t>{15}},
      {"variant of 120 holding 120", -120, 1, "78", std::nullopt},
      {"length total above 2^51 - 2", 0, 1, "FF 00 FF FF FF FF FF FF 07 00", std::nullopt},
      {"length total overflows", 0, 2, "FF FF 00 FFFFFFFFFFFFFFFF FFFFFFFFFFFFFFFF", std::nullopt},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the size of these zeros matters, as the number of values to read.
    ColumnCase column{c.name, c.width, std::vector<std::uint64_t>(c.count), c.bytes};
    std::vector<std::uint64_t> got;
    const bool ok = read_column(column, hex(c.bytes), got);
    // Must stop on a mismatch, because the expected values are dereferenced below whenever the
    // read succeeded.
    ASSERT_EQ(ok, c.values.has_value());
    if (ok) {
      EXPECT_EQ(got, *c.values);
    }
  }
}

// The cases sit at the edges of the encoding: F4 8F BF BF is the last code point, U+10FFFF, and F4
// 90 80 80 the one after it. ED A0 80 is a surrogate, C0 AF is an overlong form, and C3 alone
// stops inside a character.
TEST(Columns, Utf8IsCheckedStrictly) {
  struct Utf8Case {
    const char* bytes;
    bool valid;
  };
  const std::vector<Utf8Case> cases = {
      {"", true},           {"61 62", true},       {"C3 A9", true},       {"E2 82 AC", true},
      {"F0 9F 98 80", true}, {"F4 8F BF BF", true}, {"61 FF", false},      {"C3", false},
      {"C0 AF", false},      {"E0 80 AF", false},   {"F0 80 80 AF", false}, {"ED A0 80", false},
      {"F4 90 80 80", false}, {"80", false},        {"E2 82", false},      {"F8 88 80 80 80", false},
  };
  for (const Utf8Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(is_valid_utf8(hex(c.bytes)), c.valid);
  }
}

}  // namespace
}  // namespace orvix::protocol
