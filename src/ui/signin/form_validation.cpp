/*
 * Checks the sign-in form's texts and turns the first broken rule into a message key. The e-mail
 * checks share `trimmed` and `lower`, so the validator and the refusal notice see the same domain.
 * Keys are returned as views of string literals, which stay valid after the call; translation is a
 * separate step. `set_validation_message` stores a message together with its key and language, and
 * `validation_text` needs all three to translate it again later.
 */
#include "src/ui/signin/form_validation.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "orvix/protocol/password.hpp"
#include "src/locale/locale.hpp"
#include "src/base/text.hpp"

namespace orvix::launcher::ui::signin {

namespace {

// Input fields hold valid UTF-8; anything else is read as the replacement character so the
// trimming below stays defined.
std::string trimmed(std::string_view email) {
  if (base::is_valid_utf8(email)) return std::string(base::trim_white_space(email));
  std::string lossy = base::to_utf8_lossy(email);
  return std::string(base::trim_white_space(lossy));
}

// Full Unicode lower-casing, so "GMAIL.COM" and a dotted capital I both fold as users expect.
std::string lower(std::string_view text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  // The root locale keeps the result independent of the computer's language: under Turkish rules
  // "GMAIL.COM" would get a dotless i and miss the list.
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

// Password-policy issues in the policy's order.
constexpr std::array<std::string_view, 6> k_password_issue_keys = {
    "password-too-short", "password-too-long",  "password-common",
    "password-repeated",  "password-sequence", "password-contains-email",
};

}  // namespace

std::optional<std::string_view> validate_email(std::string_view email) {
  std::string text = trimmed(email);
  if (text.empty()) return "login-email-empty";
  auto at = text.find('@');
  if (at == std::string::npos || at == 0 || at + 1 == text.size() || text.find('@', at + 1) != std::string::npos)
    return "login-email-invalid";
  std::string_view domain = std::string_view(text).substr(at + 1);
  if (domain.find('.') == std::string_view::npos) return "login-email-invalid";
  std::string folded = lower(domain);
  if (std::find(k_accepted_mail_domains.begin(), k_accepted_mail_domains.end(), folded) != k_accepted_mail_domains.end())
    return std::nullopt;
  return "login-email-bad-domain";
}

std::string refused_mail_domain(std::string_view email) {
  std::string text = trimmed(email);
  auto at = text.find('@');
  if (at == std::string::npos) return {};
  return lower(std::string_view(text).substr(at + 1));
}

std::string accepted_domains_list() {
  std::string out;
  for (std::string_view domain : k_accepted_mail_domains) {
    if (!out.empty()) out += '\n';
    out += "\u2022 @";
    out += domain;
  }
  return out;
}

std::optional<std::string_view> password_fields_key(std::string_view password, std::string_view confirm,
                                                    std::string_view email) {
  std::string email_text = trimmed(email);
  // The issue's number is the index into the key table, so 3 gives "password-repeated". The index
  // is not checked: a new policy issue needs its key at the same place in the table.
  if (auto issue = protocol::check_password(password, std::string_view(email_text)))
    return k_password_issue_keys[static_cast<std::size_t>(*issue)];
  if (password != confirm) return "password-mismatch";
  return std::nullopt;
}

std::optional<std::string> password_fields_message(std::string_view password, std::string_view confirm,
                                                   std::string_view email, locale::Language language) {
  if (auto key = password_fields_key(password, confirm, email)) return locale::translate_in(language, *key);
  return std::nullopt;
}

void set_validation_message(library::LoginFormData& form, std::string_view key, locale::Language language) {
  form.validation_message = locale::translate_in(language, key);
  form.validation_source = library::LoginFormData::ValidationSource{std::string(key), language};
}

std::string validation_text(const library::LoginFormData& form, locale::Language language) {
  // Example: a message set in German and read in English. The key's German text still equals the
  // message, so the English text is returned; a message since replaced by other words fails the
  // comparison.
  const auto& source = form.validation_source;
  // A message set since without its key (or the key of an earlier message) is shown as it is.
  if (source && locale::translate_in(source->language, source->key) == *form.validation_message)
    return locale::translate_in(language, source->key);
  return *form.validation_message;
}

std::string append_spam_hint(std::string message, locale::Language language) {
  message += "\n\n";
  message += locale::translate_in(language, "code-check-spam");
  return message;
}

}  // namespace orvix::launcher::ui::signin
