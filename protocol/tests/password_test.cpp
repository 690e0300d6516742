/*
 * Runs check_password over a table of passwords, each with an optional e-mail and the one issue
 * expected or none, then checks the contents of the list that common_passwords returns. The table
 * fixes the edges of the rules and, where a row breaks more than one, which rule answers. The list
 * test guards what the table takes for granted, such as the number of characters in an entry.
 */
#include "orvix/protocol/password.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace orvix::protocol {
namespace {

// n counts units, not characters or bytes: times("k3v!x9qz", 8) is 64 characters, and times("€",
// 63) is 63 characters in 189 bytes. Zero gives an empty string.
std::string times(std::string_view unit, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s.append(unit);
  return s;
}

TEST(Password, RulesInOrder) {
  struct Case {
    const char* name;
    std::string password;
    std::optional<std::string> email;
    // Empty means the password is accepted.
    std::optional<PasswordIssue> expected;
  };
  using enum PasswordIssue;
  // Runs, repeated characters and keyboard stretches must reach their own rule: the common list
  // holds none of them but the one row that is named as listed ("qwertyuiop").
  const std::vector<Case> cases = {
      {"7 characters", "k3v!x9q", std::nullopt, TooShort},
      {"8 characters", "k3v!x9qz", std::nullopt, std::nullopt},
      {"64 characters", times("k3v!x9qz", 8), std::nullopt, std::nullopt},
      {"65 characters", times("k3v!x9qz", 8) + "a", std::nullopt, TooLong},
      {"eight accented letters (16 bytes)", "éèàùçôîë", std::nullopt, std::nullopt},
      {"seven accented letters", "éèàùçôî", std::nullopt, TooShort},
      {"64 three-byte characters", times("€", 63) + "a", std::nullopt, std::nullopt},
      {"65 three-byte characters", times("€", 65), std::nullopt, TooLong},
      {"common", "password123", std::nullopt, Common},
      {"common in capitals", "PASSWORD123", std::nullopt, Common},
      {"common in mixed case", "PassWord123", std::nullopt, Common},
      {"common with an at sign", "P@ssw0rd", std::nullopt, Common},
      {"our own name", "Vantorel123", std::nullopt, Common},
      {"common but short", "qwerty", std::nullopt, TooShort},
      {"common and a keyboard stretch", "qwertyuiop", std::nullopt, Common},
      {"common is whole-text, not substring", "xpassword123", std::nullopt, std::nullopt},
      {"eight spaces", "        ", std::nullopt, Repeated},
      {"one letter in both cases", "bBbBbBbB", std::nullopt, Repeated},
      {"the first letter in both cases", "AaAaAaAa", std::nullopt, Repeated},
      {"capital sigmas end in a final sigma", "ΣΣΣΣΣΣΣΣ", std::nullopt, std::nullopt},
      {"a to h then a digit", "abcdefgh1", std::nullopt, std::nullopt},
      {"a to h", "abcdefgh", std::nullopt, Sequence},
      {"A to H in capitals", "ABCDEFGH", std::nullopt, Sequence},
      {"h to a", "hgfedcba", std::nullopt, Sequence},
      {"a to i", "abcdefghi", std::nullopt, Sequence},
      {"digits 1 to 8", "12345678", std::nullopt, Sequence},
      {"digits 2 to 9", "23456789", std::nullopt, Sequence},
      {"ten digits 1..9,0: the first row", "1234567890", std::nullopt, Sequence},
      {"ten digits 0,9..1: the first row reversed", "0987654321", std::nullopt, Sequence},
      {"digits of the first row reversed", "098765432", std::nullopt, Sequence},
      {"first eight letters of the second row", "qwertyui", std::nullopt, Sequence},
      {"the same then a break", "qwertyuia", std::nullopt, std::nullopt},
      {"eight letters of the second row", "wertyuio", std::nullopt, Sequence},
      {"second row stretch then a break", "wertyuioa", std::nullopt, std::nullopt},
      {"third row reversed", "lkjhgfds", std::nullopt, Sequence},
      {"step of two", "acegikmo", std::nullopt, std::nullopt},
      {"Greek run", "αβγδεζηθ", std::nullopt, Sequence},
      {"capital I with dot lower-cases longer", "İİİİİİİİ", std::nullopt, std::nullopt},
      {"local part of 3 never applies", "xxbobxxyz", "bob@example.org", std::nullopt},
      {"local part of 4 in any case", "zzALICEzz", "alice@example.org", ContainsEmail},
      {"local part with capitals", "zzalicezz", "ALICE@example.org", ContainsEmail},
      {"e-mail without at sign used whole", "q1alice9z", "alice", ContainsEmail},
      {"e-mail with surrounding white space", "q1alice9z", " \t alice@example.org\u3000 ", ContainsEmail},
      {"only the domain", "example99", "alice@example.org", std::nullopt},
      {"no e-mail", "q1alice9z", std::nullopt, std::nullopt},
      {"several rules: first wins", "aaaaaaa", "aaaaaaa@x.org", TooShort},
      {"not UTF-8 counts bytes as characters", "\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8", std::nullopt, Repeated},
  };
  for (const Case& c : cases) {
    // A failed EXPECT_EQ does not stop the loop, so the name is what tells which rows failed.
    SCOPED_TRACE(c.name);
    std::optional<std::string_view> email;
    // The view borrows the row's own string, which lives as long as the table and so outlasts the
    // call.
    if (c.email) email = *c.email;
    EXPECT_EQ(check_password(c.password, email), c.expected);
  }
}

TEST(Password, CommonListHasTheAgreedShape) {
  const auto list = common_passwords();
  ASSERT_EQ(list.size(), 130u);
  // A set drops duplicates, so one word listed twice would leave 129 here.
  std::set<std::string_view> distinct(list.begin(), list.end());
  EXPECT_EQ(distinct.size(), 130u);
  int with_at = 0;
  for (std::string_view w : list) {
    SCOPED_TRACE(std::string(w));
    // The table expects TooShort below 8 characters, so a shorter entry would be of no use. Bytes
    // equal characters here because the check below admits ASCII only.
    EXPECT_GE(w.size(), 8u);
    EXPECT_LE(w.size(), 14u);
    // Capitals are refused in the list while the table expects "PASSWORD123" to be Common, so the
    // lookup has to ignore case.
    for (char c : w) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '@');
    // Counts entries that hold an '@', not the signs themselves.
    with_at += w.find('@') != std::string_view::npos ? 1 : 0;
  }
  EXPECT_EQ(with_at, 2);
  for (std::string_view own : {"vantorel", "vantorel1", "vantorel123", "orvix123", "orvixgames"}) {
    EXPECT_TRUE(distinct.count(own)) << own;
  }
}

}  // namespace
}  // namespace orvix::protocol
