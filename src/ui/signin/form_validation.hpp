// The checks a sign-in form passes before anything is sent: the e-mail rules with the accepted
// mail providers, the new-password rules, and the hint appended to "code sent" notices. Pure
// apart from translation; what a refused check shows is the submits' business.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "src/library/resources.hpp"
#include "src/locale/locale.hpp"

namespace orvix::launcher::ui::signin {

/// The mail providers whose addresses may sign in or register, lower case, in the order the
/// refusal notice lists them. Sub-domains and a trailing "." are refused.
inline constexpr std::array<std::string_view, 7> k_accepted_mail_domains = {
    "gmail.com", "outlook.com", "hotmail.com", "yahoo.com", "icloud.com", "proton.me", "gmx.com",
};

/// The message key of the first rule the e-mail breaks, or nothing when it is acceptable:
/// "login-email-empty" (white space only), "login-email-invalid" (not one "@" between two
/// non-empty parts, or a domain without "."), "login-email-bad-domain" (a provider not listed).
/// Only the checks trim; the address is sent as typed.
[[nodiscard]] std::optional<std::string_view> validate_email(std::string_view email);

/// The typed domain as the refusal notice names it: the trimmed e-mail after its first "@",
/// lower-cased; empty without "@".
[[nodiscard]] std::string refused_mail_domain(std::string_view email);

/// The accepted providers as the notice lists them: one "• @domain" line each, joined by line
/// feeds, none at the end.
[[nodiscard]] std::string accepted_domains_list();

/// The key of the first new-password rule broken: the shared password policy (checked against
/// the trimmed e-mail) before the confirmation; nothing when both pass.
[[nodiscard]] std::optional<std::string_view> password_fields_key(std::string_view password, std::string_view confirm,
                                                                  std::string_view email);

/// Shows `key`'s message in the validation tooltip: its text in `language`, with the key kept
/// so that the tooltip follows a language chosen while it is shown.
void set_validation_message(library::LoginFormData& form, std::string_view key, locale::Language language);

/// The validation tooltip's text in `language`: the kept key's message while the form's message
/// is still that key's text, else the message as it is. Precondition: a message is set.
[[nodiscard]] std::string validation_text(const library::LoginFormData& form, locale::Language language);

/// The translated message of the first new-password rule broken: the shared password policy
/// (checked against the trimmed e-mail) before the confirmation, so a weak password typed twice
/// reports its weakness; nothing when both pass.
[[nodiscard]] std::optional<std::string> password_fields_message(
    std::string_view password, std::string_view confirm, std::string_view email,
    locale::Language language = locale::active_language());

/// `message`, an empty line and "code-check-spam" in `language`.
[[nodiscard]] std::string append_spam_hint(std::string message,
                                           locale::Language language = locale::active_language());

}  // namespace orvix::launcher::ui::signin
