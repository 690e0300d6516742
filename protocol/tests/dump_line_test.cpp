/*
 * Feeds single text lines to dump_line and compares the whole answer, which starts with ok or
 * error; for a server message the ok answer also carries its log form, for a client message only
 * the bytes.
 */
#include "dump_line.hpp"

#include <gtest/gtest.h>

namespace orvix::protocol {
namespace {

// The bytes in an ok answer are encoded afresh: 0a0000e8030000 comes back as 0a0002e803, with 1000
// in two bytes instead of four.
TEST(ProtocolDump, OneAnswerPerLine) {
  struct Case {
    const char* line;
    const char* answer;
  };
  const std::vector<Case> cases = {
      {"server 6401", "ok 6401 ServerStatus { maintenance: true }"},
      {"server 02", "ok 02 LoginCodeSent"},
      {"server 1301026162", "ok 1301026162 Maintenance { message: Some(\"ab\") }"},
      {"server 13010261ff", "error invalid server message"},
      {"server ", "error invalid server message"},
      {"server 0200", "error invalid server message"},
      {"client 090605", "ok 090605"},
      {"client 61", "ok 61"},
      {"client ", "error invalid client message"},
      {"client 0a0000e8030000", "ok 0a0002e803"},
      {"server 6401\r", "ok 6401 ServerStatus { maintenance: true }"},
      {"server 640", "error invalid hexadecimal"},
      {"server 64zz", "error invalid hexadecimal"},
      {"peer 00", "error unknown direction"},
      {"", "error expected \"client HEX\" or \"server HEX\""},
      {"server", "error expected \"client HEX\" or \"server HEX\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(dump_line(c.line), c.answer);
  }
}

}  // namespace
}  // namespace orvix::protocol
