// The sign-in form builders and the blocking dialog builders: structure, initial state, the
// geometry the screen relies on, and what follows a language change.
#include <gtest/gtest.h>

#include "screen_parts_app.hpp"
#include "src/ui/screen/dialogs.hpp"
#include "src/ui/screen/forms.hpp"
#include "src/ui/widgets/button.hpp"
#include "src/ui/widgets/checkbox.hpp"
#include "src/ui/widgets/countdown.hpp"
#include "src/ui/widgets/text_input.hpp"

namespace orvix::launcher::ui::screen {
namespace {

using testing::PartsApp;
using engine::Entity;
namespace eui = engine::ui;
namespace w = widgets;

// Layout results are floats, so positions and sizes are compared to within a hundredth of a pixel
// instead of exactly.
constexpr float k_eps = 0.01F;

/// The top of the sidebar's scroll area: forms built in a column there land where the screen
/// puts them.
constexpr float k_scroll_top = 224.2F;

// Builds the sign-in form at the fixed scroll top. The absolute positions checked below depend on
// that offset: the e-mail field's top, 297.8, is 224.2 plus the 73.6 px of content above the
// field. Another offset would shift the vertical figures in the geometry test.
Entity email_form(PartsApp& app) {
  return app.build_in_column([&](engine::ChildBuilder& b) { spawn_form_container(b, app.theme()); }, k_scroll_top);
}

TEST(SignInForms, EmailFormGeometryMatchesTheScreen) {
  PartsApp app;
  email_form(app);
  const Entity email = app.one<EmailInput>();
  const Entity password = app.one<PasswordInput>();
  const Entity forgot = app.one<ForgotPasswordLink>();
  const Entity container = app.one<FormContainer>();
  Entity submit;
  // The submit button is found by the value of its action, not by a marker, because other nodes
  // can carry a LoginAction too. If no node carries SubmitForm, the entity stays null.
  for (auto [e, action] : engine::Query<const LoginAction>(app.world(), 0)) {
    if (action == LoginAction::SubmitForm) submit = e;
  }
  // Stops here when the button is absent, since the rows below ask for its rectangle.
  ASSERT_FALSE(submit.is_null());
  struct Row {
    const char* what;
    float got;
    float want;
  };
  // A rectangle is read as left, top, right, bottom, so indices 1 and 3 are vertical. The figures
  // hang together: the fields and the button are 48 px high (345.8 - 297.8), and the
  // forgotten-password link starts 8 px below the password field (430.6 + 8 = 438.6). A change in
  // one height therefore moves the rows after it.
  const Row rows[] = {
      {"e-mail top", app.rect(email)[1], 297.8F},   {"e-mail bottom", app.rect(email)[3], 345.8F},
      {"password top", app.rect(password)[1], 382.6F}, {"password bottom", app.rect(password)[3], 430.6F},
      {"forgot top", app.rect(forgot)[1], 438.6F},   {"forgot right", app.rect(forgot)[2], 323.0F},
      {"submit top", app.rect(submit)[1], 475.4F},   {"submit bottom", app.rect(submit)[3], 523.4F},
      {"form end", app.rect(container)[3], 599.2F},  {"field width", app.computed(email).width, 291.0F},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_NEAR(r.got, r.want, k_eps);
  }
}

TEST(SignInForms, EmailFormInitialState) {
  PartsApp app;
  email_form(app);
  const auto& email = app.w.get<w::TextInput>(app.one<EmailInput>());
  EXPECT_EQ(email.kind, w::InputKind::Email);
  EXPECT_EQ(email.max_len, 256U);
  EXPECT_EQ(email.placeholder, locale::translate("login-email-placeholder"));
  const auto& password = app.w.get<w::TextInput>(app.one<PasswordInput>());
  EXPECT_EQ(password.kind, w::InputKind::Password);
  EXPECT_EQ(password.max_len, 256U);
  // The form opens without taking the keyboard: a field gets focus from a click, not from being
  // built.
  EXPECT_TRUE(app.all<w::InputFocused>().empty());
  EXPECT_FALSE(app.w.get<w::CheckboxState>(app.one<KeepLoginCheckbox>()).checked);
  EXPECT_EQ(app.text(app.one<AuthFormTitle>()), "Sign in");
  EXPECT_EQ(app.text(app.one<AuthModeLinkText>()), "Don't have an account? Sign up");
  // The underline exists from the start and is merely transparent, so its presence says nothing
  // about whether it can be seen.
  EXPECT_EQ(app.w.get<eui::BackgroundColor>(app.one<AuthModeUnderline>()).color,
            ui::widgets::Color::transparent());

  // The marker sits on the text inside the button, so the button itself is reached as the text's
  // parent. The action and the button style are checked on that parent.
  const Entity arrow = app.one<SubmitButtonText>();
  EXPECT_EQ(app.text(arrow), "\u2192");
  EXPECT_FLOAT_EQ(app.w.get<eui::Text>(arrow).spans[0].size, 28.0F);
  const Entity submit = *app.world().parent(arrow);
  EXPECT_EQ(app.w.get<LoginAction>(submit), LoginAction::SubmitForm);
  EXPECT_TRUE(app.world().has<w::PrimaryButton>(submit));

  // Bound labels follow the language by themselves; the placeholders and the title are the sign-in
  // flow's to keep in step (not registered here), the password's through the key it carries.
  EXPECT_EQ(app.w.get<PlaceholderKey>(app.one<PasswordInput>()).key, "login-password-placeholder");
  // A copy, taken before the language changes. The reference above points into the component, so
  // comparing through it afterwards would compare the text with itself.
  const std::string placeholder = password.placeholder;
  app.set_language(locale::Language::French);
  auto labels = app.texts(app.one<PasswordFieldGroup>());
  EXPECT_EQ(labels.front(), locale::translate("login-password-label"));
  // Guards the check before it: had the language not changed at all, both sides there would be the
  // English word and would still agree.
  EXPECT_NE(labels.front(), "Password");
  EXPECT_EQ(app.w.get<w::TextInput>(app.one<PasswordInput>()).placeholder, placeholder);
  EXPECT_EQ(app.text(app.one<AuthFormTitle>()), "Sign in");
}

/// The markers and actions of a form's top-level nodes, in order, as short names.
std::vector<std::string> outline(PartsApp& app, Entity parent) {
  // A node gets one name, from the first test that matches, so the order of the branches matters.
  // Labels are recorded by translation key, which keeps the outline independent of the language.
  std::vector<std::string> out;
  auto& world = app.world();
  for (Entity c : world.children(parent)) {
    if (const auto* tr = world.get<locale::Tr>(c)) {
      out.push_back("label:" + tr->key);
    } else if (const auto* action = world.get<LoginAction>(c)) {
      // The number is the enumerator's value: "submit:8" and "submit:7" below name two different
      // actions. Reordering LoginAction changes these strings without any change to the forms.
      out.push_back("submit:" + std::to_string(static_cast<int>(*action)));
    } else if (world.has<KeepLoginCheckbox>(c)) {
      out.push_back("keep");
    } else if (world.has<PasswordInput>(c)) {
      out.push_back("password");
    } else if (world.has<PasswordConfirmInput>(c)) {
      // The resend row has no marker of its own here; it is known by its first child, the
      // countdown. The test for an empty child list must come first, because index 0 is read
      // straight after it.
      out.push_back("confirm");
    } else if (!world.children(c).empty() && world.has<CodeTimerMarker>(world.children(c)[0])) {
      out.push_back("resend");
    } else {
      // Code boxes are named by group and index, so two groups of three give "a0a1a2b0b1b2". A
      // node that matches nothing becomes "?", which makes an unexpected extra node fail the
      // comparison instead of vanishing from it.
      std::string cells;
      for (Entity cell : world.children(c)) {
        if (const auto* first = world.get<CodeInputFirst>(cell)) cells += "a" + std::to_string(first->index);
        if (const auto* second = world.get<CodeInputSecond>(cell)) cells += "b" + std::to_string(second->index);
      }
      out.push_back(cells.empty() ? "?" : "cells:" + cells);
    }
  }
  return out;
}

TEST(SignInForms, PasswordFormsInOrder) {
  PartsApp app;
  // The reset form asks for the mailed code before the new password, so its outline has the boxes
  // and the resend row that the create form further down lacks.
  const Entity reset = app.build_in_column([&](engine::ChildBuilder& b) { build_reset_password_form(b, app.theme()); });
  EXPECT_EQ(outline(app, reset),
            (std::vector<std::string>{"label:password-reset-title", "label:code-form-label", "cells:a0a1a2b0b1b2",
                                      "resend", "label:password-rules", "label:password-new-label", "password",
                                      "label:password-confirm-label", "confirm", "submit:8"}));
  // A box holds one character. The width follows from sharing the space left after the gaps: (291
  // - 5 x 8) / 6 = 251 / 6 = 41.8333 px.
  for (Entity cell : app.all<w::SpecialInput>()) {
    EXPECT_EQ(app.w.get<w::TextInput>(cell).max_len, 1U);
    // 6 x 48 + 5 x 8 px do not fit 291 px: the boxes shrink as a browser shrinks them.
    EXPECT_NEAR(app.computed(cell).width, 41.8333F, k_eps);
  }
  const Entity countdown = app.one<CodeTimerMarker>();
  // The text still reads five full minutes although slightly less remains, 300 - 1/60 = 299.983 s.
  // Cutting that down to whole seconds would show 04:59. The tolerance below, 0.001 s, is much
  // smaller than one frame's 0.0167 s, so a frame more or less would be noticed.
  EXPECT_EQ(app.text(countdown), "05:00");
  // One frame has run since the build: the count is running from 300 s.
  EXPECT_NEAR(app.w.get<w::CountdownTimer>(countdown).remaining_secs, 300.0F - 1.0F / 60.0F, 1e-3F);
  // While the count is running, the resend text is present but empty.
  EXPECT_EQ(app.text(app.one<ResendCodeText>()), "");

  // A second app keeps the two forms apart: both contain a password field and a submit button, and
  // the lookups by marker are meant to find a single match.
  PartsApp other;
  const Entity create =
      other.build_in_column([&](engine::ChildBuilder& b) { build_create_password_form(b, other.theme()); });
  EXPECT_EQ(outline(other, create),
            (std::vector<std::string>{"label:password-create-title", "label:password-rules", "label:password-new-label",
                                      "password", "label:password-confirm-label", "confirm", "submit:7", "keep"}));
  // This form's button carries words, where the e-mail form's button shows an arrow.
  EXPECT_EQ(other.text(other.one<SubmitButtonText>()), "Create password and sign in");
}

TEST(SignInForms, SwitchAccountLink) {
  PartsApp app;
  // The caller passes the translation key for the link's text; the action and the underline come
  // with the link whatever the key.
  app.build_in_column([&](engine::ChildBuilder& b) { spawn_switch_account_link(b, app.theme(), "account-sign-out"); });
  const Entity link = app.one<SwitchAccountLink>();
  EXPECT_EQ(app.w.get<LoginAction>(link), LoginAction::SwitchAccount);
  EXPECT_EQ(app.texts(link).front(), locale::translate("account-sign-out"));
  EXPECT_FALSE(app.one<SwitchAccountUnderline>().is_null());
}

TEST(PenaltyDates, FormatsOnlyTheDateForm) {
  struct Case {
    const char* in;
    const char* out;
  };
  // A text is rewritten when one space separates a date of three parts joined by "-" from a time
  // of two parts joined by ":". The parts may be anything, even empty: "x-y-z a:b" becomes "y/z/x
  // (a:b)" and "-- :" becomes "// (:)". A doubled or trailing space, a missing day or added
  // seconds leave the text as it came.
  const Case cases[] = {
      {"2024-03-05 07:09", "03/05/2024 (07:09)"},
      {"Permanent", "Permanent"},
      {"2024-03-05  07:09", "2024-03-05  07:09"},
      {"2024-03-05 07:09 ", "2024-03-05 07:09 "},
      {"2024-03 07:09", "2024-03 07:09"},
      {"2024-03-05 07:09:10", "2024-03-05 07:09:10"},
      {"x-y-z a:b", "y/z/x (a:b)"},
      {"--  :", "--  :"},
      {"-- :", "// (:)"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(format_penalty_date(c.in), c.out);
  }
}

TEST(PenaltyDialog, CategoriesAndAcknowledgements) {
  // Codes match as a whole and by case: "Se" is known, "se" and "Sex" are not. The empty code is a
  // known one with its own key. A null key in this table means that no category may be returned.
  const std::pair<const char*, const char*> categories[] = {
      {"", "penalty-cat-unspecified"}, {"G", "penalty-cat-fatphobia"}, {"Se", "penalty-cat-sexism"},
      {"Fa", "penalty-cat-impersonation"}, {"se", nullptr}, {"Sex", nullptr}, {"g", nullptr}};
  for (const auto& [code, key] : categories) {
    SCOPED_TRACE(code);
    const auto got = penalty_category_key(code);
    if (key) {
      EXPECT_EQ(got, std::optional<std::string_view>(key));
    } else {
      EXPECT_FALSE(got);
    }
  }
  // Two statuses have a text of their own, again matched by case. Everything else tried here, a
  // missing status included, falls back to the same acknowledgement, so there is a key for the
  // button in all these cases.
  const std::pair<std::optional<std::string>, const char*> acks[] = {
      {"Bp", "penalty-ack-apology"}, {"B", "penalty-ack-disciplined"}, {"BP", "penalty-ack-new-person"},
      {"A", "penalty-ack-new-person"}, {std::nullopt, "penalty-ack-new-person"}, {"b", "penalty-ack-new-person"}};
  for (const auto& [status, key] : acks) {
    SCOPED_TRACE(status.value_or("none"));
    EXPECT_EQ(penalty_ack_key(status), key);
  }
}

TEST(PenaltyDialog, BlocksSeparatorsRowsAndGeometry) {
  PartsApp app;
  // The records cover the optional parts. A missing reason gets a substitute text, while an empty
  // one is shown empty; empty or missing evidence gives no row, and a file name gives one. The
  // unknown category "Zz" is shown as the bare code.
  const std::vector<PenaltyRecord> records{
      {"Se", "2024-03-05 07:09", "Permanent", std::nullopt, std::string("")},
      {"Zz", "2024-01-01 00:00", "2024-02-01 00:00", std::string(""), std::string("clip.mp4")},
      {"H", "bad date", "2025-12-31 23:59", std::string("aimbot"), std::nullopt},
  };
  app.build([&](engine::Commands& c) { spawn_penalty_dialog(c, app.theme(), records, std::string("Bp")); });
  const Entity list = app.one<PenaltyScrollContent>();
  ASSERT_FALSE(list.is_null());
  std::vector<std::string> kinds;
  // Separators are recognised by having no children. Three records give two separators between
  // them and none at the ends, so the blocks sit at indices 0, 2 and 4, which the checks below
  // use.
  for (Entity c : app.world().children(list)) kinds.push_back(app.world().children(c).empty() ? "separator" : "block");
  EXPECT_EQ(kinds, (std::vector<std::string>{"block", "separator", "block", "separator", "block"}));

  const auto blocks = app.world().children(list);
  // Texts alternate between label and value, so index 1 in a block is the value of its date.
  EXPECT_EQ(app.texts(blocks[0]), (std::vector<std::string>{"Date", "03/05/2024 (07:09)", "Expires on", "Permanent",
                                                            "Type", "Sexism", "Reason", "Reason not provided"}));
  EXPECT_EQ(app.texts(blocks[2]), (std::vector<std::string>{"Date", "01/01/2024 (00:00)", "Expires on",
                                                            "02/01/2024 (00:00)", "Type", "Zz", "Reason", "",
                                                            "Evidence", "clip.mp4"}));
  EXPECT_EQ(app.texts(blocks[4]).at(1), "bad date");

  const Entity root = app.one<PenaltyModal>();
  EXPECT_EQ(app.w.get<eui::ZIndex>(root).value, 100);
  const Entity box = app.world().children(root)[0];
  // The box is 520 px on both sides (900 - 380 and 620 - 100), centred on 640, 360.
  const auto r = app.rect(box);
  EXPECT_NEAR(r[0], 380.0F, k_eps);
  EXPECT_NEAR(r[1], 100.0F, k_eps);
  EXPECT_NEAR(r[2], 900.0F, k_eps);
  EXPECT_NEAR(r[3], 620.0F, k_eps);
  const auto texts = app.texts(root);
  EXPECT_EQ(texts.front(), "Account suspended");
  // The status "Bp" passed at the build selects this acknowledgement, and the button's text comes
  // last in the dialog.
  EXPECT_EQ(texts.back(), "I understand my mistake and apologize to the community");
  EXPECT_FALSE(app.one<PenaltyScrollbarThumb>().is_null());
  EXPECT_TRUE(app.world().has<w::ScrollbarThumb>(app.one<PenaltyScrollbarThumb>()));
  EXPECT_TRUE(app.world().has<w::UiButton>(app.one<BlockModalDismiss>()));

  // Every text made from a key follows the language, the permanent end and the dates included;
  // the server's texts stay as they came.
  app.set_language(locale::Language::Dutch);
  const auto dutch = locale::Language::Dutch;
  // The expected texts name their language outright instead of relying on the active one. The date
  // is rebuilt from its parsed parts through the format key, because the order of day and month
  // may itself depend on the language. The list entity is the one found before the change, so its
  // blocks must have been updated in place.
  EXPECT_EQ(
      app.texts(app.world().children(list)[0]),
      (std::vector<std::string>{
          locale::translate_in(dutch, "penalty-date"),
          locale::translate_in(dutch, "penalty-date-format", *penalty_date_args("2024-03-05 07:09")),
          locale::translate_in(dutch, "penalty-expires"), locale::translate_in(dutch, "penalty-permanent"),
          locale::translate_in(dutch, "penalty-type"), locale::translate_in(dutch, "penalty-cat-sexism"),
          locale::translate_in(dutch, "penalty-reason"),
          locale::translate_in(dutch, "penalty-reason-missing")}));
  EXPECT_NE(app.texts(app.world().children(list)[0]).front(), "Date");
  EXPECT_EQ(app.texts(app.world().children(list)[4]).at(1), "bad date");
  EXPECT_EQ(app.texts(root).front(), locale::translate("penalty-title"));
  EXPECT_NE(app.texts(root).front(), "Account suspended");
  EXPECT_EQ(app.texts(root).back(), locale::translate_in(dutch, "penalty-ack-apology"));
}

TEST(PenaltyDialog, EmptyListStillHasItsButton) {
  PartsApp app;
  // No records and no status: the list is empty, yet the dialog must still offer its way out, with
  // the fallback acknowledgement.
  app.build([&](engine::Commands& c) { spawn_penalty_dialog(c, app.theme(), {}, std::nullopt); });
  EXPECT_TRUE(app.world().children(app.one<PenaltyScrollContent>()).empty());
  const Entity ok = app.one<BlockModalDismiss>();
  ASSERT_FALSE(ok.is_null());
  EXPECT_TRUE(app.computed(ok).visible);
  EXPECT_EQ(app.texts(ok), (std::vector<std::string>{"I'm sorry, I have become a new person"}));
}

TEST(BlockingDialogs, ReviewAndMaintenance) {
  PartsApp app;
  // All three dialogs are queued in one build, so which one lies on top must come from the
  // z-index, 110 against 100, and not from the frame in which it was opened.
  app.build([&](engine::Commands& c) {
    spawn_penalty_dialog(c, app.theme(), {}, std::nullopt);
    spawn_maintenance_modal(c, app.theme(), "Back at noon");
    spawn_review_modal(c, app.theme(), "Checking your account");
  });
  const Entity maintenance = app.one<MaintenanceLoginModal>();
  const Entity review = app.one<AccountReviewModal>();
  EXPECT_EQ(app.w.get<eui::ZIndex>(maintenance).value, 110);
  EXPECT_EQ(app.w.get<eui::ZIndex>(review).value, 100);
  EXPECT_EQ(app.texts(maintenance), (std::vector<std::string>{"Server under maintenance", "Back at noon", "OK"}));
  EXPECT_EQ(app.texts(review), (std::vector<std::string>{"Account under review", "Checking your account", "OK"}));
  const Entity box = app.world().children(maintenance)[0];
  EXPECT_EQ(app.world().get<eui::Node>(box)->border, eui::Edges::all(2.0F));
  EXPECT_NEAR(app.computed(box).width, 420.0F, k_eps);

  // The maintenance dialog, opened in the same frame, lies above the others: its OK is what a
  // click at its centre reaches.
  const Entity ok = app.world().children(app.world().children(box).back())[0];
  app.click(ok);
  // After the press and release the pointer still rests on the button, hence Hovered. The other
  // dialogs' buttons must show no interaction, though their dialogs are open as well.
  EXPECT_EQ(app.w.get<eui::Interaction>(ok), eui::Interaction::Hovered);
  for (Entity other : app.all<BlockModalDismiss>()) {
    if (other != ok) {
      EXPECT_EQ(app.w.get<eui::Interaction>(other), eui::Interaction::None);
    }
  }
}

TEST(BlockingDialogs, NothingUnderADialogReacts) {
  PartsApp app;
  const Entity form = email_form(app);
  (void)form;
  const Entity email = app.one<EmailInput>();
  const Entity forgot = app.one<ForgotPasswordLink>();
  using Open = std::function<void(engine::Commands&)>;
  // One app and one form serve all five dialogs in turn, so a pass has to leave the form usable
  // for the next.
  const std::pair<const char*, Open> dialogs[] = {
      {"penalty", [&](engine::Commands& c) { spawn_penalty_dialog(c, app.theme(), {}, std::nullopt); }},
      {"review", [&](engine::Commands& c) { spawn_review_modal(c, app.theme(), "x"); }},
      {"maintenance", [&](engine::Commands& c) { spawn_maintenance_modal(c, app.theme(), "x"); }},
      {"picker",
       [&](engine::Commands& c) {
         spawn_language_picker(c, app.theme(), locale::Language::English, std::nullopt);
       }},
      {"prompt", [&](engine::Commands& c) { spawn_close_prompt(c, app.theme()); }},
  };
  for (const auto& [name, open] : dialogs) {
    SCOPED_TRACE(name);
    // The field is focused first so that opening the dialog has a focus to take away; without this
    // the check after the build would pass for nothing.
    app.click(email);
    ASSERT_FALSE(app.all<w::InputFocused>().empty());
    app.build(open);
    EXPECT_TRUE(app.all<w::InputFocused>().empty());
    // With the dialog open, clicks on the field and the link and typed letters must all be lost:
    // no focus, no text, no hover.
    app.click(email);
    app.click(forgot);
    app.w.type("abc");
    app.w.frame();
    EXPECT_TRUE(app.all<w::InputFocused>().empty());
    EXPECT_EQ(app.w.text(email), "");
    EXPECT_EQ(app.w.get<eui::Interaction>(forgot), eui::Interaction::None);
    // Closes the dialog by removing roots from z-index 100 upwards, which covers the penalty and
    // review dialogs at 100 and maintenance at 110. The frame after it lets the removal take
    // effect before the next pass clicks the field again.
    for (Entity root : engine::Query<const eui::ZIndex>(app.world(), 0).entities()) {
      if (app.w.get<eui::ZIndex>(root).value >= 100) app.world().despawn_recursive(root);
    }
    app.w.frame();
  }
}

}  // namespace
}  // namespace orvix::launcher::ui::screen
