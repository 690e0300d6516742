/*
 * Checks the plain text helpers behind the sign-in form, from judging an e-mail address to wording
 * the password message. Each test calls a helper directly and compares what it returns, without
 * building an app. E-mail validation is compared by locale key, while the password message is
 * compared by its translated text, so the two tables hold different kinds of strings. The tests
 * share no state and can run in any order.
 */
#include "src/ui/signin/form_validation.hpp"

#include <gtest/gtest.h>

#include <string>

#include "src/locale/locale.hpp"

namespace orvix::launcher::ui::signin {
namespace {

TEST(ValidateEmail, KeysByRule) {
  struct Case {
    std::string email;
    std::optional<std::string_view> key;
  };
  const Case cases[] = {
      {"", "login-email-empty"},
      {"   \t ", "login-email-empty"},
      {"\u3000\u00a0", "login-email-empty"},
      {"player", "login-email-invalid"},
      {"a@b@gmail.com", "login-email-invalid"},
      {"@gmail.com", "login-email-invalid"},
      {"player@", "login-email-invalid"},
      {"player@localhost", "login-email-invalid"},
      {"player@gmail.com", std::nullopt},
      {"Player.Name+tag@GMAIL.COM", std::nullopt},
      {"  player@proton.me \n", std::nullopt},
      {"ünïcödé!#$@Outlook.Com", std::nullopt},
      {"player@mail.gmail.com", "login-email-bad-domain"},
      {"player@gmail.com.", "login-email-bad-domain"},
      {"player@example.test", "login-email-bad-domain"},
      // A dotted capital I folds to "i" plus a combining dot, never to plain "i".
      {"player@\u0130CLOUD.COM", "login-email-bad-domain"},
      // Invalid UTF-8 is judged, not trusted: it cannot match a provider.
      {"player@gm\xff" "ail.com", "login-email-bad-domain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.email);
    EXPECT_EQ(validate_email(c.email), c.key);
  }
}

TEST(ValidateEmail, EveryListedProviderIsAcceptedInAnyCase) {
  for (std::string_view domain : k_accepted_mail_domains) {
    std::string upper(domain);
    // The cast to unsigned char is needed because std::toupper has undefined behaviour for
    // negative values other than EOF.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    SCOPED_TRACE(upper);
    EXPECT_EQ(validate_email("someone@" + upper), std::nullopt);
    EXPECT_EQ(validate_email("someone@" + std::string(domain)), std::nullopt);
  }
}

TEST(RefusedMailDomain, TrimmedLowerCasedAfterTheFirstAt) {
  EXPECT_EQ(refused_mail_domain("  Me@Mail.GMAIL.com  "), "mail.gmail.com");
  EXPECT_EQ(refused_mail_domain("no-at-sign"), "");
  EXPECT_EQ(refused_mail_domain("a@b@C.d"), "b@c.d");
}

TEST(AcceptedDomainsList, OneBulletLinePerProviderInOrder) {
  std::string expected;
  for (std::size_t i = 0; i < k_accepted_mail_domains.size(); ++i) {
    if (i > 0) expected += "\n";
    // The expected text is built from the provider array itself, so adding a provider needs no
    // edit here.
    expected += "\u2022 @" + std::string(k_accepted_mail_domains[i]);
  }
  EXPECT_EQ(accepted_domains_list(), expected);
  EXPECT_NE(accepted_domains_list().back(), '\n');
}

// "short" with a different confirmation reports the length, not the mismatch; the mismatch shows
// only once the password passes the policy.
TEST(PasswordFieldsMessage, PolicyComesBeforeTheMismatch) {
  struct Case {
    std::string password;
    std::string confirm;
    std::string email;
    std::optional<std::string> message;
  };
  const Case cases[] = {
      {"short", "short", "p@gmail.com", locale::translate("password-too-short")},
      {"short", "other", "p@gmail.com", locale::translate("password-too-short")},
      {"aaaaaaaaaa", "aaaaaaaaaa", "p@gmail.com", locale::translate("password-repeated")},
      {"Tr0ub4dor&3x", "Tr0ub4dor&3y", "p@gmail.com", locale::translate("password-mismatch")},
      {"Tr0ub4dor&3x", "Tr0ub4dor&3x", "p@gmail.com", std::nullopt},
      // The e-mail is trimmed before the policy looks for its local part.
      {"xqplayerzz9!", "xqplayerzz9!", "  player@gmail.com  ", locale::translate("password-contains-email")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password + " / " + c.confirm);
    EXPECT_EQ(password_fields_message(c.password, c.confirm, c.email), c.message);
  }
}

TEST(AppendSpamHint, EmptyLineThenTheHint) {
  EXPECT_EQ(append_spam_hint("Code sent"), "Code sent\n\n" + locale::translate("code-check-spam"));
}

}  // namespace
}  // namespace orvix::launcher::ui::signin
