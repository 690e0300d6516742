/*
 * Decides whether a password is acceptable and returns the first rule it breaks, so the order of
 * the tests decides which issue is reported. Length is measured in code points on the text as
 * given; the other tests run on a lower-cased copy, so changing letter case does not get a
 * password past them. Working copies are kept in SecretString and in vectors that use
 * ZeroingAllocator. ICU supplies the UTF-8 decoding, case mapping and character properties.
 */
#include "orvix/protocol/password.hpp"

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "orvix/secret_string.hpp"

namespace orvix::protocol {
namespace {

// Widely used weak passwords, plus five formed from our own names (the last five entries). The
// later rules already refuse runs, repeated characters and keyboard stretches, so the list holds
// none of them but "qwertyuiop", one of the most used passwords of all.
constexpr std::array<std::string_view, 130> k_common = {
    "password",   "password1",   "password12", "password123", "password1234", "passw0rd",     "p@ssw0rd",
    "p@ssword1",  "12341234",    "11223344",   "12121212",    "123123123",    "12344321",     "147258369",
    "741852963",  "159753456",   "123456123",  "1234512345",  "qwertyuiop",   "qwerty123",    "qwerty12",
    "qwerty1234", "1q2w3e4r",    "1q2w3e4r5t", "1qaz2wsx",    "zaq12wsx",     "asdfasdf",     "asdf1234",
    "zxcvbnm1",   "zxcvbnm123",  "qazwsxedc",  "1234qwer",    "qwer1234",     "12qwaszx",     "q1w2e3r4",
    "a1b2c3d4",   "iloveyou",    "iloveyou1",  "iloveyou2",   "sunshine",     "sunshine1",    "princess",
    "princess1",  "football",    "football1",  "baseball",    "basketball",   "whatever",     "computer",
    "internet",   "letmein1",    "letmein123", "trustno1",    "welcome1",     "welcome123",   "shadow123",
    "freedom1",   "abc12345",    "abcd1234",   "abcdef123",   "abc123456",    "admin123",     "administrator",
    "changeme",   "changeme1",   "default1",   "secret123",   "hello123",     "helloworld",   "loveme12",
    "lovely12",   "michelle",    "jennifer",   "charlie1",    "master123",    "dragon12",     "monkey123",
    "butterfly",  "chocolate",   "flower12",   "summer2024",  "winter2024",   "spring2024",   "autumn2024",
    "starlight",  "rainbow1",    "12345qwert", "qwerty7890",  "mypassword",   "newpassword",  "oldpassword",
    "passpass",   "letmeinnow",  "goodluck1",  "family123",   "birthday1",    "tinkerbell",   "angel123",
    "lovelove",   "blessed1",    "forever1",   "cookie123",   "mother123",    "father123",    "soccer12",
    "superman",   "starwars",    "pokemon1",   "liverpool",   "chelsea1",     "arsenal1",     "jordan23",
    "michael1",   "mustang1",    "hunter12",   "killer12",    "samsung1",     "nintendo",     "pepper12",
    "ginger12",   "batman12",    "access14",   "ranger12",    "zxcv1234",     "1q2w3e4r5t6y", "vantorel",
    "vantorel1",  "vantorel123", "orvix123",   "orvixgames",
};

// Checked in this order, each also read backwards.
constexpr std::array<std::string_view, 4> k_keyboard_rows = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"};

// Compared with the lower-cased local part, in code points; a shorter one is ignored, as a few
// letters can easily occur in an unrelated password.
constexpr std::size_t k_min_email_local_chars = 4;

using CodePoints = std::vector<UChar32, ZeroingAllocator<UChar32>>;

// Ill-formed bytes count as one U+FFFD each.
CodePoints code_points(std::string_view text) {
  CodePoints out;
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    out.push_back(c < 0 ? 0xFFFD : c);
  }
  return out;
}

// Full Unicode default lower-casing (root locale: special casing and the final-sigma rule).
SecretString lower(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", 0, &status), &ucasemap_close);
  SecretString out;
  // Without a case map the result is empty, and check_password then reports Repeated, because
  // all_of holds when there are no code points.
  if (U_FAILURE(status) || text.empty()) return out;
  const auto length = static_cast<std::int32_t>(text.size());
  // Lower-casing rarely grows a text by more than three times; a second pass covers the rest.
  out.resize(text.size() * 3 + 4);
  std::int32_t written = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<std::int32_t>(out.size()),
                                              text.data(), length, &status);
  // On overflow, written holds the size needed. ICU functions return at once if status already
  // holds an error, so it is cleared before the second call. That call fills the buffer exactly,
  // and the missing terminator is only a warning, which U_FAILURE does not count.
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    status = U_ZERO_ERROR;
    out.resize(static_cast<std::size_t>(written));
    written = ucasemap_utf8ToLower(map.get(), out.data(), written, text.data(), length, &status);
  }
  if (U_FAILURE(status)) {
    out.assign(text);
    return out;
  }
  out.resize(static_cast<std::size_t>(written));
  return out;
}

// The first pair sets the step, and the others must repeat it: abcdef steps by 1 and 9876 by -1.
// 7890 is no run, since 9 to 0 steps by -9, but on_keyboard_row finds it.
bool is_run(const CodePoints& cps) {
  if (cps.size() < 2) return false;
  const std::int64_t d = std::int64_t{cps[1]} - cps[0];
  if (d != 1 && d != -1) return false;
  for (std::size_t i = 2; i < cps.size(); ++i) {
    if (std::int64_t{cps[i]} - cps[i - 1] != d) return false;
  }
  return true;
}

// The whole text must lie inside one row, forwards or backwards: wertyu matches, wertyu1 does not.
bool on_keyboard_row(std::string_view l) {
  for (std::string_view row : k_keyboard_rows) {
    // Rows must fit these 16 bytes, as reverse_copy checks no bound; the longest has 10.
    std::array<char, 16> reversed{};
    std::reverse_copy(row.begin(), row.end(), reversed.begin());
    if (row.find(l) != std::string_view::npos) return true;
    if (std::string_view(reversed.data(), row.size()).find(l) != std::string_view::npos) return true;
  }
  return false;
}

// The e-mail without surrounding White_Space and everything from the first at sign on.
std::string_view local_part(std::string_view email) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(email.data());
  const auto length = static_cast<std::int32_t>(email.size());
  std::int32_t begin = 0;
  while (begin < length) {
    std::int32_t next = begin;
    UChar32 c = 0;
    U8_NEXT(s, next, length, c);
    // An ill-formed byte is not white space, so it ends the trimming and stays in the result.
    if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) break;
    begin = next;
  }
  std::int32_t end = length;
  while (end > begin) {
    // U8_PREV moves prev to the start of the preceding code point; end follows only once that
    // proves to be white space.
    std::int32_t prev = end;
    UChar32 c = 0;
    U8_PREV(s, begin, prev, c);
    if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) break;
    end = prev;
  }
  std::string_view trimmed = email.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
  // Without an at sign, find returns npos and the whole trimmed text is kept. The result points
  // into email and must not outlive it.
  return trimmed.substr(0, trimmed.find('@'));
}

}  // namespace

// The span refers to a constant with static storage, so it stays valid for the whole run.
std::span<const std::string_view> common_passwords() { return k_common; }

std::optional<PasswordIssue> check_password(std::string_view password, std::optional<std::string_view> email) {
  // Counted before lower-casing, which can change the number: U+0130 becomes two code points.
  const std::size_t chars = code_points(password).size();
  if (chars < k_min_password_chars) return PasswordIssue::TooShort;
  if (chars > k_max_password_chars) return PasswordIssue::TooLong;

  const SecretString l = lower(password);
  // Only the whole text is compared, so password1234 is refused here but password12345 is not.
  // Entries must be lower-case, or they would never match.
  if (std::find(k_common.begin(), k_common.end(), l.view()) != k_common.end()) return PasswordIssue::Common;

  const CodePoints cps = code_points(l.view());
  if (std::all_of(cps.begin(), cps.end(), [&](UChar32 c) { return c == cps.front(); })) {
    return PasswordIssue::Repeated;
  }
  if (is_run(cps) || on_keyboard_row(l.view())) return PasswordIssue::Sequence;

  if (email) {
    const SecretString local = lower(local_part(*email));
    // The local part may stand anywhere in the password. The length test also keeps out an empty
    // local part, which find would locate in every password.
    if (code_points(local.view()).size() >= k_min_email_local_chars &&
        l.view().find(local.view()) != std::string_view::npos) {
      return PasswordIssue::ContainsEmail;
    }
  }
  return std::nullopt;
}

}  // namespace orvix::protocol
