// Owns the password policy that client and server both apply to a new password. It keeps no
// state and records nothing; deciding what to show the user is the caller's.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace orvix::protocol {

/// The first rule a password breaks, numbered in the order the rules are checked.
enum class PasswordIssue : std::uint8_t {
  TooShort,       // fewer than 8 characters
  TooLong,        // more than 64 characters
  Common,         // one of the common passwords, in any letter case
  Repeated,       // one character throughout
  Sequence,       // a run of consecutive code points, or a stretch of a keyboard row
  ContainsEmail,  // holds the local part of the user's e-mail address
};

/// Shortest and longest acceptable password, in characters (code points), bounds included.
inline constexpr std::size_t k_min_password_chars = 8;
inline constexpr std::size_t k_max_password_chars = 64;

/// Judges a new password against the policy; nothing means acceptable. `email` is the address as
/// the user typed it. Texts are UTF-8; a byte that is not counts as one character. The lower-cased
/// copies it makes are wiped before it returns. Safe from any thread.
[[nodiscard]] std::optional<PasswordIssue> check_password(std::string_view password,
                                                          std::optional<std::string_view> email);

/// The built-in common-password list (130 entries, lower case), for tests and the server.
[[nodiscard]] std::span<const std::string_view> common_passwords();

}  // namespace orvix::protocol
