/*
 * Turns version texts into three numbers and an optional pre-release, then orders two of them.
 * parse_version peels the text from the outside in: white space, the "v", build data, pre-release,
 * and last the dotted numbers. compare_versions parses both texts first and goes on to the next
 * criterion only on a tie.
 */
#include "src/base/version.hpp"

#include <array>
#include <limits>

#include "src/base/text.hpp"

namespace orvix::launcher::base {
namespace {

std::optional<std::uint64_t> parse_number(std::string_view part) {
  if (!part.empty() && part.front() == '+') part.remove_prefix(1);
  if (part.empty()) return std::nullopt;
  std::uint64_t value = 0;
  constexpr std::uint64_t k_max = std::numeric_limits<std::uint64_t>::max();
  for (char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so `value` cannot wrap. With 1844674407370955161 read so far, a 5
    // still fits and gives the 64-bit maximum, while a 6 is refused.
    if (value > (k_max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

template <class T>
VersionOrder order_of(const T& a, const T& b) {
  if (a < b) return VersionOrder::Older;
  if (b < a) return VersionOrder::Newer;
  return VersionOrder::Equal;
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
  std::string_view s = trim_white_space(text);
  if (!s.empty() && (s.front() == 'v' || s.front() == 'V')) s.remove_prefix(1);
  // Build data goes before the dash search, so the dash in "1.2.3+a-b" does not start a
  // pre-release.
  s = s.substr(0, s.find('+'));
  Version v;
  // Splits at the first dash: "1.2.3-rc-1" keeps "rc-1" as its pre-release.
  if (const auto dash = s.find('-'); dash != std::string_view::npos) {
    v.pre_release = std::string(s.substr(dash + 1));
    s = s.substr(0, dash);
  }
  std::array<std::uint64_t*, 3> fields{&v.major, &v.minor, &v.patch};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const auto dot = s.find('.');
    const bool last = i + 1 == fields.size();
    // The last part takes the rest, so a fourth part leaves a "." in it and fails to parse.
    const std::string_view part = last ? s : s.substr(0, dot);
    // "1.2" ends here: after "1." is removed, no dot is left for the second number.
    if (!last && dot == std::string_view::npos) return std::nullopt;
    const auto n = parse_number(part);
    if (!n) return std::nullopt;
    *fields[i] = *n;
    if (!last) s.remove_prefix(dot + 1);
  }
  return v;
}

VersionOrder compare_versions(std::string_view first, std::string_view second) {
  const auto a = parse_version(first);
  if (!a) return VersionOrder::NotComparable;
  const auto b = parse_version(second);
  if (!b) return VersionOrder::NotComparable;
  for (auto member : {&Version::major, &Version::minor, &Version::patch})
    if (const auto o = order_of((*a).*member, (*b).*member); o != VersionOrder::Equal) return o;
  // 1.2.3-rc is older than 1.2.3, and so is "1.2.3-", whose pre-release is present but empty.
  if (a->pre_release.has_value() != b->pre_release.has_value())
    return a->pre_release ? VersionOrder::Older : VersionOrder::Newer;
  // Presence is equal by now, so past this line both texts exist and may be dereferenced.
  if (!a->pre_release) return VersionOrder::Equal;
  // std::string compares as unsigned bytes (char_traits<char>::lt), shorter first on a tie.
  return order_of(*a->pre_release, *b->pre_release);
}

}  // namespace orvix::launcher::base
