// The sign-in forms on the headless screen: form switches, code entry with its countdown and
// resend link, the mode link and field copies, the submit look, the account panel, the blocking
// dialogs, the terms dialog with a real HTTPS service, and the dialogs' scrolling.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include <string>
#include <vector>

#include "https_service.hpp"
#include "login_app.hpp"
#include "orvix/engine/log.hpp"
#include "sign_in_support.hpp"
#include "src/session/session_store.hpp"
#include "src/library/pending_ban_modal.hpp"
#include "src/ui/signin/code_entry.hpp"
#include "src/ui/screen/copy_id.hpp"
#include "src/ui/screen/dialog_scroll.hpp"
#include "src/ui/signin/form_binding.hpp"
#include "src/ui/screen/game_panel.hpp"
#include "src/ui/signin/terms_dialog.hpp"
#include "src/ui/widgets/checkbox.hpp"
#include "src/ui/widgets/components.hpp"
#include "src/ui/widgets/countdown.hpp"
#include "src/ui/widgets/text_input.hpp"

namespace orvix::launcher::ui::signin::testing {

// The whole-plugin app and its helpers.
using namespace ui::testing;
namespace {

using shell::LoginState;
using widgets::InputFocused;
using widgets::TextInput;

/// The six cells' texts ("_" for empty) and the focused position (-1 for none).
std::pair<std::string, int> code_view(ui::testing::LoginApp& app) {
  // Texts are joined in the order code_cells returns the cells, while the focus number comes from
  // the focused cell's own position. Three cells filled with 1, 2, 3 and the focus on the fourth
  // give "123___" and 3.
  std::string texts;
  int focused = -1;
  for (const auto& cell : code_cells(app.world())) {
    const auto view = app.world().get<TextInput>(cell.entity)->text.view();
    texts += view.empty() ? std::string("_") : std::string(view);
    if (app.world().has<InputFocused>(cell.entity)) focused = static_cast<int>(cell.position);
  }
  return {texts, focused};
}

Entity cell_at(LoginApp& app, std::size_t position) {
  for (const auto& cell : code_cells(app.world()))
    if (cell.position == position) return cell.entity;
  // A position without a cell, or a screen without the code form, gives the null entity.
  return Entity::null();
}

/// One step of a code-entry case: a click on a cell, typed text, Backspace, Ctrl+V, Ctrl+Z.
struct Step {
  enum Kind { Click, Type, Backspace, Paste, Undo } kind;
  std::string text;
  // Only Click reads the cell and only Type and Paste read the text, so the other kinds leave them
  // at their defaults.
  std::size_t cell = 0;
};

TEST(CodeEntry, EditsTheCellsAndMovesTheFocus) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::string cells;
    int focused;
  };
  // Expected focus is the position after the last edit, held at 5 by the last cell. For example,
  // typing "12" leaves the focus on 2; a click on cell 0 is sent to the first empty cell, 2 again;
  // Backspace there finds nothing to erase and steps back to 1, so the texts stay "12____". A
  // paste that yields six usable characters starts at cell 0 wherever the focus is, a shorter one
  // at the focus: "ABCD" plus "12" fills cells 4 and 5.
  const std::vector<Case> cases = {
      {"a typed letter is upper case and moves on", {{Step::Click, "", 0}, {Step::Type, "a"}}, "A_____", 1},
      {"the seventh character overwrites the sixth", {{Step::Click, "", 0}, {Step::Type, "1234567"}}, "123457", 5},
      {"a click goes to the first empty cell, where backspace moves back",
       {{Step::Click, "", 0}, {Step::Type, "12"}, {Step::Click, "", 0}, {Step::Backspace}}, "12____", 1},
      {"backspace on a filled cell empties it and stays",
       {{Step::Click, "", 0}, {Step::Type, "12"}, {Step::Backspace}, {Step::Backspace}}, "1_____", 1},
      {"backspace from the second group's first cell reaches the first group",
       {{Step::Click, "", 0}, {Step::Type, "123"}, {Step::Backspace}, {Step::Backspace}}, "12____", 2},
      {"backspace on an empty cell moves back", {{Step::Click, "", 0}, {Step::Type, "123"}, {Step::Backspace}},
       "123___", 2},
      {"backspace on the empty first cell stays", {{Step::Click, "", 0}, {Step::Backspace}}, "______", 0},
      {"paste fills from the first cell", {{Step::Click, "", 0}, {Step::Type, "9"}, {Step::Paste, "12ab-34"}},
       "12AB34", 5},
      {"a short paste fills from the focus", {{Step::Click, "", 0}, {Step::Type, "abcd"}, {Step::Paste, "12"}},
       "ABCD12", 5},
      {"a one-character paste moves on", {{Step::Click, "", 0}, {Step::Type, "a"}, {Step::Paste, "7"}}, "A7____", 2},
      {"undo restores the cells and the focus", {{Step::Click, "", 0}, {Step::Type, "ab"}, {Step::Paste, "12ab-34"},
                                                 {Step::Undo}}, "AB____", 2},
      {"undo with no history does nothing", {{Step::Click, "", 0}, {Step::Undo}}, "______", 0},
      {"junk in the clipboard pastes nothing", {{Step::Click, "", 0}, {Step::Paste, "-- é"}}, "______", 0},
      {"a click focuses the first empty cell", {{Step::Click, "", 0}, {Step::Type, "1"}, {Step::Click, "", 4}},
       "1_____", 1},
      {"with every cell filled the clicked one keeps the focus",
       {{Step::Click, "", 0}, {Step::Type, "123456"}, {Step::Click, "", 2}}, "123456", 2},
      {"an accented letter types nothing", {{Step::Click, "", 0}, {Step::Type, "é"}}, "______", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new app for each case starts with empty cells, no focus and no undo history, which the
    // case of undo without history depends on.
    ui::testing::LoginApp app;
    app.go(LoginState::AwaitingCode);
    for (const auto& step : c.steps) {
      switch (step.kind) {
        case Step::Click: app.click(cell_at(app, step.cell)); break;
        case Step::Type:
          for (char ch : step.text) {
            // An accented letter takes more than one byte in UTF-8, so it cannot go through
            // type_char one byte at a time. The step's whole text is sent as one event and the
            // break leaves the character loop. Plain letters in front of it would have been sent
            // already and would arrive twice, so a step should not mix them.
            if (static_cast<unsigned char>(ch) >= 0x80) {
              app.ui->text_event(step.text.c_str());
              break;
            }
            app.ui->type_char(ch);
          }
          app.frame();
          break;
        case Step::Backspace: app.ui->tap(SDLK_BACKSPACE); app.frame(); break;
        case Step::Paste:
          (void)app.ui->backend->set_clipboard_text(step.text);
          // The shortcut is what pastes; the clipboard has to be filled before it. Dashes and
          // other unusable characters are dropped on the way in: "12ab-34" becomes "12AB34", and
          // "-- é" leaves nothing to insert.
          app.ui->ctrl(SDLK_v);
          app.frame();
          break;
        case Step::Undo: app.ui->ctrl(SDLK_z); app.frame(); break;
      }
    }
    const auto [cells, focused] = code_view(app);
    EXPECT_EQ(cells, c.cells);
    EXPECT_EQ(focused, c.focused);
  }
}

TEST(CodeEntry, KeepsAHundredUndoSteps) {
  ui::testing::LoginApp app;
  app.go(LoginState::AwaitingCode);
  app.click(cell_at(app, 0));
  // 101 edits of the first cell: type then backspace back to it.
  for (int i = 0; i < 101; ++i) {
    // Typing moves the focus to the empty second cell, where Backspace erases nothing and only
    // steps back. The '1' therefore stays in the first cell and the next round types over it,
    // making one edit per round.
    app.ui->type_char('1');
    app.ui->tap(SDLK_BACKSPACE);
  }
  app.frame();
  // 120 undos are more than the 101 edits made. With an unlimited history the cells would end as
  // "______", so the '1' that remains can only come from the oldest step having been dropped.
  for (int i = 0; i < 120; ++i) app.ui->ctrl(SDLK_z);
  app.frame();
  // The oldest edit (the first '1') can no longer be undone: its cell state before it was the
  // empty cell at position 0; the newest 100 end at the state after that first typing.
  EXPECT_EQ(code_view(app).first, "1_____");
}

TEST(CodeEntry, ResendLabelFollowsTheCooldown) {
  ui::testing::LoginApp app;
  app.go(LoginState::AwaitingCode);
  const float ready_at = app.world().resource_ref<library::ResendCooldown>().ready_at;
  const Entity text = app.one<ui::screen::ResendCodeText>();
  ASSERT_FALSE(text.is_null());
  struct Case {
    float before_ready;
    std::string label;
    bool accent;
  };
  // Seconds are rounded up: 59.2 s left reads 60 and 0.3 s left reads 1, so the label does not
  // show 0 while the link is still refused. At 0.0 the countdown goes and the accent colour marks
  // the link as usable. The cases run from far to near because the clock is only moved forwards.
  const Case cases[] = {{59.2F, "Resend code in 60 s", false}, {0.3F, "Resend code in 1 s", false}, {0.0F, "Resend code", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const double now = app.world().resource_ref<engine::Time>().elapsed_secs_f64();
    // The step is the target time minus the present one. With ready_at at 60 and the clock at 0.5,
    // the first case needs 60 - 59.2 - 0.5 = 0.3 s. Working from the clock itself keeps frames
    // already run from shifting the result.
    app.frame(static_cast<double>(ready_at - c.before_ready) - now);
    EXPECT_EQ(app.text_of(text), c.label);
    const auto& theme = app.ui->theme();
    EXPECT_EQ(app.world().get<eui::Text>(text)->spans[0].color, c.accent ? theme.accent : theme.text_muted);
  }
}

TEST(CodeEntry, ResendIsRefusedDuringTheCooldownAndWhileLoading) {
  ui::testing::LoginApp app;
  app.go(LoginState::AwaitingCode);
  app.form().email = "someone@gmail.com";
  const Entity link = app.one<ui::screen::ResendCodeLink>();
  app.click(link);
  // Ends the cooldown, so that loading alone is what can refuse the second click.
  app.frame(61.0);
  app.form().loading = true;
  app.click(link);
  // One check covers both refused clicks, as either of them would have left the flag set.
  EXPECT_FALSE(app.form().resend_pending);
  app.form().loading = false;
  app.click(link);
  EXPECT_TRUE(app.form().resend_pending);
  EXPECT_TRUE(app.form().loading);
  // The whole list is compared, so a command sent by one of the refused clicks would stand in
  // front of this one and fail the check.
  EXPECT_EQ(app.server.wait_for(1), std::vector<std::string>{"ResendLoginCode"});
}

TEST(CodeEntry, ExpiryReturnsToTheEmailFormAndDisconnects) {
  ui::testing::LoginApp app;
  app.go(LoginState::AwaitingCode);
  app.form().email = "someone@gmail.com";
  app.form().keep_login = true;
  app.form().register_mode = true;
  // Five minutes pass on the app's clock in one-second frames, which lets the countdown run
  // through its values instead of jumping over its end in a single step.
  for (int i = 0; i < 300; ++i) app.frame(1.0);
  app.frame();
  EXPECT_EQ(app.state(), LoginState::EmailInput);
  EXPECT_TRUE(app.form().email.empty());
  EXPECT_FALSE(app.form().keep_login);
  // Expiry clears the address and the keep-session choice but leaves the mode alone, so somebody
  // who was registering comes back to the registering form.
  EXPECT_TRUE(app.form().register_mode);
  EXPECT_TRUE(app.all<ui::screen::CodeInputFirst>().empty());
  EXPECT_FALSE(app.one<ui::screen::EmailInput>().is_null());
  const auto sent = app.server.wait_for(1);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front(), "Disconnect");
}

TEST(Forms, EachStateBuildsItsFormAndBackButton) {
  ui::testing::LoginApp app;
  struct Case {
    LoginState state;
    bool code_cells;
    bool confirm;
    bool email;
    bool back_visible;
  };
  // One app goes through all the cases, with the e-mail form between the others. Each switch
  // therefore has to remove the old form's widgets as well as build the new ones, or the counts
  // below would include leftovers.
  const Case cases[] = {
      {LoginState::AwaitingCode, true, false, false, true},   {LoginState::EmailInput, false, false, true, false},
      {LoginState::CreatePassword, false, true, false, true}, {LoginState::EmailInput, false, false, true, false},
      {LoginState::ResetPassword, true, true, false, true},   {LoginState::EmailInput, false, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.state));
    app.go(c.state);
    // The marker sits on the cells of the first group only. Six cells in two groups of three make
    // 3 the count for a form with code entry.
    EXPECT_EQ(app.all<ui::screen::CodeInputFirst>().size(), c.code_cells ? 3U : 0U);
    EXPECT_EQ(!app.all<ui::screen::PasswordConfirmInput>().empty(), c.confirm);
    EXPECT_EQ(!app.all<ui::screen::EmailInput>().empty(), c.email);
    for (Entity back : app.all<ui::screen::BackButton>())
      EXPECT_EQ(app.world().get<eui::Node>(back)->visibility != eui::Visibility::Hidden, c.back_visible);
    // No form gives a field the focus by itself. The keyboard goes nowhere until the user clicks,
    // so tests that type have to click first.
    EXPECT_TRUE(app.all<InputFocused>().empty());
  }
}

TEST(Forms, PasswordInputsRefuseThe65thCharacter) {
  ui::testing::LoginApp app;
  app.go(LoginState::CreatePassword);
  const Entity password = app.all<ui::screen::PasswordInput>().front();
  app.click(password);
  // Six characters more than the field takes. The surplus is dropped, not the whole input, and the
  // form's copy must have the same 64 characters as the field.
  app.ui->type(std::string(70, 'x'));
  app.frame();
  EXPECT_EQ(app.world().get<TextInput>(password)->text.size(), 64U);
  EXPECT_EQ(app.form().password.size(), 64U);
}

// A modifier counts at the key it goes with. Automation and a busy machine deliver a whole
// Ctrl+A, Ctrl+V or Shift+Tab within one frame, the modifier's release included; a letter typed
// just before Control comes in the same frame as Control's press.
TEST(Forms, ModifiersTappedWithinOneFrameCountAtTheirKey) {
  // `keys` normally only queues events, so that a single frame after it handles them together;
  // `check` runs after that frame and again once Control has been released.
  struct Case {
    const char* name;
    LoginState state;
    std::function<void(ui::testing::LoginApp&)> keys;
    std::function<void(LoginApp&)> check;
  };
  const auto email_text = [](ui::testing::LoginApp& app) {
    return std::string(app.world().get<TextInput>(app.one<ui::screen::EmailInput>())->text.view());
  };
  const std::vector<Case> cases = {
      {"Ctrl+A then Backspace empties the e-mail field", LoginState::EmailInput,
       [](ui::testing::LoginApp& app) {
         // Press, letter and release wait in the queue for the same frame. If the modifier were
         // read once for the frame, after the release, the 'a' would be typed and Backspace would
         // remove just that letter, leaving the address in place.
         app.ui->key(true, SDLK_LCTRL, SDL_SCANCODE_LCTRL);
         app.ui->tap(SDLK_a);
         app.ui->key(false, SDLK_LCTRL, SDL_SCANCODE_LCTRL);
         app.ui->tap(SDLK_BACKSPACE);
       },
       [&](ui::testing::LoginApp& app) { EXPECT_EQ(email_text(app), ""); }},
      {"a letter before Control's press is typed", LoginState::EmailInput,
       [](ui::testing::LoginApp& app) {
         // The reverse order: Control is down when the frame ends, but it was up when the letter
         // came. The letter must still be added to the address, not be taken for a shortcut.
         app.ui->type_char('x');
         app.ui->key(true, SDLK_LCTRL, SDL_SCANCODE_LCTRL);
       },
       [&](ui::testing::LoginApp& app) { EXPECT_EQ(email_text(app), "player@gmail.comx"); }},
      {"Ctrl+V fills the code cells", LoginState::AwaitingCode,
       [](ui::testing::LoginApp& app) {
         (void)app.ui->backend->set_clipboard_text("482916");
         // The cells take shortcuts through the same queue as the plain fields, so the order of
         // events has to count here too.
         app.ui->key(true, SDLK_LCTRL, SDL_SCANCODE_LCTRL);
         app.ui->tap(SDLK_v);
         app.ui->key(false, SDLK_LCTRL, SDL_SCANCODE_LCTRL);
       },
       [](ui::testing::LoginApp& app) { EXPECT_EQ(code_view(app).first, "482916"); }},
      {"Shift+Tab goes back from the password to the e-mail", LoginState::EmailInput,
       [](ui::testing::LoginApp& app) {
         // The common setup leaves the focus on the e-mail field, so it is moved to the password
         // first. Otherwise the final check would hold without Shift+Tab doing anything.
         app.click(app.one<ui::screen::PasswordInput>());
         app.ui->key(true, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT);
         app.ui->tap(SDLK_TAB);
         app.ui->key(false, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT);
       },
       [](ui::testing::LoginApp& app) {
         EXPECT_TRUE(app.world().has<InputFocused>(app.one<ui::screen::EmailInput>()));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoginApp app;
    app.go(c.state);
    // The e-mail cases start with an address and the caret at its end, the code case with an empty
    // first cell in focus.
    if (c.state == LoginState::EmailInput) {
      app.click(app.one<ui::screen::EmailInput>());
      app.ui->type("player@gmail.com");
    } else {
      app.click(cell_at(app, 0));
    }
    // Finishes the setup's input, so the next frame holds nothing but the case's own keys.
    app.frame();
    c.keys(app);
    app.frame();
    c.check(app);
    // Whatever is still held goes up in the next frame, which changes nothing more.
    app.ui->key(false, SDLK_LCTRL, SDL_SCANCODE_LCTRL);
    app.frame();
    c.check(app);
  }
}

TEST(Forms, ModeLinkTogglesOncePerPressAndNotWhileLoading) {
  ui::testing::LoginApp app;
  const Entity link = app.one<ui::screen::AuthModeLink>();
  ASSERT_FALSE(link.is_null());
  // A message left from the other mode would make no sense after the switch, so the toggle has to
  // clear it; setting one here gives it something to clear.
  app.form().validation_message = "boom";
  app.click(link);
  EXPECT_TRUE(app.form().register_mode);
  EXPECT_FALSE(app.form().validation_message);
  app.frame();
  // The password group is taken out of the layout but its entity stays, which is why it can still
  // be looked up in register mode.
  EXPECT_EQ(app.world().get<eui::Node>(app.one<ui::screen::PasswordFieldGroup>())->display,
            eui::Display::None);
  EXPECT_EQ(app.text_of(app.one<ui::screen::AuthFormTitle>()), "Create account");

  // Held over several frames: one toggle.
  auto [x, y] = app.centre(link);
  app.ui->move(x, y);
  app.ui->button(true);
  app.frames(5);
  app.ui->button(false);
  app.frame();
  EXPECT_FALSE(app.form().register_mode);

  app.form().loading = true;
  app.click(link);
  EXPECT_FALSE(app.form().register_mode);
  app.form().loading = false;
  // Clicking again after loading shows that the refusal was tied to loading and did not disable
  // the link for good.
  app.click(link);
  EXPECT_TRUE(app.form().register_mode);
}

TEST(Forms, FieldsAndKeepSessionBoxFollowTheNewForm) {
  ui::testing::LoginApp app;
  app.click(app.one<ui::screen::EmailInput>());
  // The blanks at both ends check that the copy is not trimmed, and the capitals that the field
  // itself changes the case.
  app.ui->type("  Someone@Gmail.com ");
  app.frame();
  // Copied unchanged; the e-mail field lower-cases letters as they are typed.
  EXPECT_EQ(app.form().email, "  someone@gmail.com ");
  app.click(app.one<ui::screen::KeepLoginCheckbox>());
  EXPECT_TRUE(app.form().keep_login);
  // The switch builds a second form with its own checkbox, so the box is looked up again below;
  // the entity clicked above belonged to the e-mail form.
  app.go(LoginState::AwaitingCode);
  // The code form's box starts unticked, and so does what is kept.
  EXPECT_FALSE(app.world().get<widgets::CheckboxState>(app.one<ui::screen::KeepLoginCheckbox>())->checked);
  EXPECT_FALSE(app.form().keep_login);
}

/// Standard output redirected into a file while it lives, to count the notices printed.
class StdoutFile {
 public:
  // Works on file descriptor 1, so it catches whatever the process writes there, through stdio or
  // not. The process id keeps parallel test processes apart, but two objects in one process would
  // share a path, so only one may live at a time.
  StdoutFile() : path_(std::filesystem::temp_directory_path() / ("orvix-notices-" + std::to_string(::getpid()))) {
    // Text already buffered belongs to the old output and has to leave before the descriptor is
    // swapped.
    std::fflush(stdout);
    // A duplicate of the real output is kept, since dup2 closes what descriptor 1 referred to and
    // the destructor needs it back.
    saved_ = ::dup(1);
    const int fd = ::open(path_.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
    ::dup2(fd, 1);
    ::close(fd);
  }
  ~StdoutFile() {
    // Flushed while descriptor 1 is still the file; otherwise buffered lines would come out on the
    // restored output. The file is removed last, when nothing writes to it any more.
    std::fflush(stdout);
    ::dup2(saved_, 1);
    ::close(saved_);
    std::filesystem::remove(path_);
  }
  /// Lines holding `needle`, once at least `count` have arrived (or after `tries` × 5 ms).
  std::size_t wait_for(std::string_view needle, std::size_t count, int tries = 1000) const {
    std::size_t found = 0;
    for (int i = 0; i < tries; ++i) {
      std::ifstream in(path_);
      std::string line;
      // The file is read from the start in each round, so the count starts again too; otherwise a
      // line found in one round would be counted again in the next.
      found = 0;
      while (std::getline(in, line)) found += line.find(needle) != std::string::npos ? 1 : 0;
      if (found >= count) return found;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Reached when too few lines came in time. The smaller count is returned without a failure,
    // and the caller compares it.
    return found;
  }

 private:
  std::filesystem::path path_;
  int saved_ = -1;
};

TEST(Forms, TickingKeepSessionShowsTheAttentionNoticeEachTime) {
  ui::testing::LoginApp app;
  // Made after the app, so what the app prints while it is built does not normally end up in the
  // file.
  StdoutFile out;
  const Entity box = app.one<ui::screen::KeepLoginCheckbox>();
  const std::string notice = "[INFO] Attention: This device will keep a session connected";
  app.click(box);
  EXPECT_EQ(out.wait_for(notice, 1), 1U);
  app.click(box);
  EXPECT_FALSE(app.form().keep_login);
  app.click(box);
  EXPECT_TRUE(app.form().keep_login);
  // Unticking showed nothing: the second notice is the second tick's.
  EXPECT_EQ(out.wait_for(notice, 2), 2U);
  // Waiting for a third notice that must not come uses up every try, so the number is cut to 40:
  // 40 × 5 ms is 0.2 s in place of the default's five seconds.
  EXPECT_EQ(out.wait_for(notice, 3, 40), 2U);
}

TEST(SubmitButton, DotsWhileLoadingAndTheStateLabelAfter) {
  ui::testing::LoginApp app;
  app.go(LoginState::AwaitingCode);
  const Entity label = app.one<ui::screen::SubmitButtonText>();
  EXPECT_EQ(app.text_of(label), "Sign in");
  app.form().loading = true;
  // The label is read at 0.1, 0.4, 0.7 and 1.0 s after loading began. Each 0.3 s adds a dot, and
  // after three dots the fourth reading is back at one.
  app.frame(0.1);
  EXPECT_EQ(app.text_of(label), ".");
  app.frame(0.3);
  EXPECT_EQ(app.text_of(label), "..");
  app.frame(0.3);
  EXPECT_EQ(app.text_of(label), "...");
  app.frame(0.3);
  EXPECT_EQ(app.text_of(label), ".");
  app.form().loading = false;
  // The label returns through the app's own update, not through the assignment above, so frames
  // have to run before it is read.
  app.frames(2);
  EXPECT_EQ(app.text_of(label), "Sign in");
}

TEST(SubmitButton, TooltipStandsAboveTheChosenInput) {
  ui::testing::LoginApp app;
  app.form().validation_message = "Invalid e-mail";
  app.frames(2);
  ASSERT_EQ(app.all<ui::screen::ValidationTooltip>().size(), 1U);
  const Entity tooltip = app.one<ui::screen::ValidationTooltip>();
  const Entity email = app.one<ui::screen::EmailInput>();
  // The tooltip is a sibling of the input, which ties it to that field's place in the layout.
  EXPECT_EQ(app.world().parent(tooltip), app.world().parent(email));
  const auto* box = app.world().get<eui::ComputedNode>(tooltip);
  const auto* field = app.world().get<eui::ComputedNode>(email);
  // Nodes are measured from their centres, so the tooltip's bottom edge is its centre plus half
  // its height, and the field's top edge its centre minus half. A field centred at 100 with height
  // 40 has its top at 80, and the tooltip must end at 76, four pixels higher. The tolerance allows
  // for rounding to whole pixels.
  EXPECT_NEAR(box->centre_y + box->height / 2, field->centre_y - field->height / 2 - 4.0F, 0.6F);
  app.click(email);
  app.ui->type("x");
  app.frames(2);
  EXPECT_TRUE(app.all<ui::screen::ValidationTooltip>().empty());
}

// A shown tooltip stays across a change of language (whose new placeholders are written into
// the fields), in the new language where its key is known; only an edit hides it.
TEST(SubmitButton, ATooltipFollowsTheLanguageUntilTheUserEdits) {
  using locale::Language;
  struct Case {
    const char* what;
    // Brings the tooltip up in one of two ways: through a real submit, whose message can be
    // translated again, or by a plain string, which has to stay as it is in any language.
    std::function<void(ui::testing::LoginApp&)> show;
    std::string before;
    std::string after;
  };
  const Case cases[] = {
      {"a submit with an e-mail without a domain",
       [](ui::testing::LoginApp& app) {
         // Written straight into the field, without focus or key events; the two frames let the
         // form copy it before the submit reads it.
         app.world().get_mut<TextInput>(app.one<ui::screen::EmailInput>())->text.assign("ayla");
         app.frames(2);
         for (auto [e, action] : engine::Query<const ui::screen::LoginAction>(app.world(), 0))
           if (action == ui::screen::LoginAction::SubmitForm) app.click(e);
       },
       locale::translate_in(Language::English, "login-email-invalid"),
       locale::translate_in(Language::Japanese, "login-email-invalid")},
      {"a message made without its key",
       [](ui::testing::LoginApp& app) { app.form().validation_message = "Invalid e-mail"; }, "Invalid e-mail",
       "Invalid e-mail"},
  };
  const auto tooltip_text = [](ui::testing::LoginApp& app) {
    const auto tooltips = app.all<ui::screen::ValidationTooltip>();
    // Anything but one tooltip becomes a text such as "0 tooltips", so the comparison below fails
    // with the count in its message.
    if (tooltips.size() != 1) return std::to_string(tooltips.size()) + " tooltips";
    const auto children = app.world().children(tooltips[0]);
    return children.empty() ? std::string("no text") : app.text_of(children[0]);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ui::testing::LoginApp app;
    c.show(app);
    app.frames(2);
    EXPECT_EQ(tooltip_text(app), c.before);
    app.world().resource_mut<locale::CurrentLanguage>()->language = Language::Japanese;
    app.frames(3);
    // Confirms that the new placeholder has reached the field. Without this the tooltip could have
    // survived simply because nothing had been written there yet.
    EXPECT_EQ(app.world().get<TextInput>(app.one<ui::screen::EmailInput>())->placeholder,
              locale::translate_in(Language::Japanese, "login-email-placeholder"));
    EXPECT_EQ(tooltip_text(app), c.after);
    app.click(app.one<ui::screen::EmailInput>());
    app.ui->type("x");
    app.frames(2);
    EXPECT_TRUE(app.all<ui::screen::ValidationTooltip>().empty());
  }
}

TEST(AccountPanel, ShowsThePaddedIdAndSignsOut) {
  ui::testing::LoginApp app;
  auto& session = app.world().resource_ref<library::SessionData>();
  session.nickname = "Ayla";
  // A short number shows the padding: 42 is filled up with zeros to six digits. The panel's text
  // has "ID " in front, while the text to copy has the digits alone.
  session.public_id = 42;
  session.refresh_token = SecretString("token");
  app.go(LoginState::LoggedIn);
  ASSERT_FALSE(app.one<ui::screen::AccountPanel>().is_null());
  // The text that shows the id is not looked up by a marker; every text on the screen is compared
  // instead.
  bool id_shown = false;
  for (Entity e : engine::Query<const eui::Text>(app.world(), 0).entities()) id_shown = id_shown || app.text_of(e) == "ID 000042";
  EXPECT_TRUE(id_shown);
  EXPECT_EQ(app.world().get<ui::screen::CopyIdButton>(app.one<ui::screen::CopyIdButton>())->text, "000042");
  app.click(app.one<ui::screen::SwitchAccountLink>());
  app.frames(2);
  EXPECT_FALSE(app.world().resource_ref<library::SessionData>().refresh_token);
  EXPECT_EQ(app.state(), LoginState::EmailInput);
  EXPECT_FALSE(app.one<ui::screen::EmailInput>().is_null());
  // Signing out has three effects that must go together: the token is dropped, the e-mail form
  // returns and the server is told.
  EXPECT_EQ(app.server.wait_for(1).front(), "Disconnect");
}

TEST(AccountPanel, LosingTheTokenBringsBackTheEmailFormUnlessBlocked) {
  {
    SCOPED_TRACE("quick-access button");
    // Declared before the app, and so destroyed after it, because the function passed to the app
    // saves a session that the app then finds and offers as a button.
    PrivateDataHome data;
    ui::testing::LoginApp app(locale::Language::English,
                              [] { session::save_session(SecretString("rt-saved"), 7, "Ayla"); });
    ASSERT_EQ(app.all<ui::screen::QuickAccessButton>().size(), 1u);
    app.world().resource_mut<library::SessionData>().write().refresh_token.reset();
    app.frames(2);
    EXPECT_TRUE(app.all<ui::screen::QuickAccessButton>().empty());
    EXPECT_FALSE(app.one<ui::screen::EmailInput>().is_null());
  }
  for (bool blocked : {false, true}) {
    SCOPED_TRACE(blocked ? "account panel of a blocked computer" : "account panel");
    ui::testing::LoginApp app;
    auto& session = app.world().resource_ref<library::SessionData>();
    session.nickname = "Ayla";
    session.blocked = blocked;
    // A blocked session has no token from the start and still keeps its panel, so the reset below
    // takes nothing from it.
    if (!blocked) session.refresh_token = SecretString("token");
    app.go(LoginState::LoggedIn);
    ASSERT_FALSE(app.one<ui::screen::AccountPanel>().is_null());
    app.world().resource_mut<library::SessionData>().write().refresh_token.reset();
    app.frames(2);
    // The state is left as it is; only the sidebar changes.
    EXPECT_EQ(app.state(), LoginState::LoggedIn);
    // Both lines compare "is missing" with the expected answer. Not blocked, the panel is missing
    // (true == true) and the e-mail field is there (false == false); blocked, it is the other way
    // round.
    EXPECT_EQ(app.one<ui::screen::AccountPanel>().is_null(), !blocked);
    EXPECT_EQ(app.one<ui::screen::EmailInput>().is_null(), blocked);
  }
}

TEST(BlockDialogs, PendingNoticeOpensOneDialogByStatus) {
  struct Case {
    std::string status;
    bool review;
  };
  // Only the exact status "A" opens the review dialog. The lower-case letter and the doubled one
  // catch a comparison that ignores case or looks at the first character alone.
  for (const auto& c : {Case{"A", true}, Case{"a", false}, Case{"AA", false}, Case{"Bp", false}}) {
    SCOPED_TRACE(c.status);
    ui::testing::LoginApp app;
    app.world().insert_resource(library::PendingBanModal{session::BanNotice{c.status, {}}});
    app.frames(2);
    EXPECT_EQ(app.all<ui::screen::AccountReviewModal>().size(), c.review ? 1U : 0U);
    EXPECT_EQ(app.all<ui::screen::PenaltyModal>().size(), c.review ? 0U : 1U);
    // The notice is taken away once its dialog is open; if it stayed, later frames could open the
    // dialog again.
    EXPECT_FALSE(app.world().has_resource<library::PendingBanModal>());
  }
}

TEST(BlockDialogs, OneOkClosesEveryDialog) {
  ui::testing::LoginApp app;
  app.world().insert_resource(library::PendingBanModal{session::BanNotice{"B", {}}});
  app.frames(2);
  // A second notice comes while the first dialog is open. It does not replace that dialog, so two
  // dialogs, each with its own button, are on the screen.
  app.world().insert_resource(library::PendingBanModal{session::BanNotice{"A", {}}});
  app.frames(2);
  ASSERT_EQ(app.all<ui::screen::BlockModalDismiss>().size(), 2U);
  app.click(app.all<ui::screen::BlockModalDismiss>().back());
  app.frames(2);
  EXPECT_TRUE(app.all<ui::screen::PenaltyModal>().empty());
  EXPECT_TRUE(app.all<ui::screen::AccountReviewModal>().empty());
  EXPECT_EQ(app.state(), LoginState::EmailInput);
}

std::string legal_body(const std::string& title, int sections) {
  std::string out = R"({"version":3,"title":")" + title + R"(","sections":[)";
  for (int i = 0; i < sections; ++i) {
    // The comma goes before every section but the first, so the array is valid JSON for any count,
    // including an empty one for 0. The title is inserted without escaping and must hold no
    // quotes.
    if (i) out += ",";
    out += R"({"heading":"Part )" + std::to_string(i + 1) +
           R"(","paragraphs":["A paragraph that is long enough to take a line or two of the dialog's width, so that the text needs scrolling."]})";
  }
  return out + "]}";
}

// The service is declared before the app, so it starts first and is destroyed last, and the app
// does not outlive the server it calls.
struct TermsFixture {
  orvix::testing::HttpsService service;
  ui::testing::LoginApp app;

  explicit TermsFixture(int sections = 12) {
    service.put("/v1/legal/vantorel/terms", legal_body("Terms of Use", sections));
    service.put("/v1/legal/vantorel/privacy", legal_body("Privacy Policy", sections));
    // The base address gets a slash at its end although the paths begin with one. Requests must
    // still arrive under the plain paths registered above, so the two have to be joined without a
    // double slash.
    app.world().resource_ref<shell::LauncherConfig>().api_base_url = service.base_url() + "/";
  }
  void open() {
    engine::Commands commands(app.world());
    spawn_terms_dialog(commands, app.ui->theme());
    // Spawning only queues commands; applying them puts the dialog into the world. No frame runs
    // here, so the caller decides how many pass before it looks.
    commands.apply();
  }
  /// Frames (real waits for the worker, bounded) until the body is filled.
  bool wait_filled() {
    // Up to 2000 rounds of 5 ms, at least ten seconds in all. A failed fetch also marks the body
    // as filled, with the error in it, so true means finished and not successful.
    for (int i = 0; i < 2000; ++i) {
      app.frame();
      if (!app.all<ui::screen::TermsBodyFilled>().empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  void close() {
    // Removes the dialog directly, without its buttons, so reopening it does not depend on what
    // Cancel does.
    for (Entity e : app.all<ui::screen::TermsModal>()) app.world().despawn_recursive(e);
    app.frame();
  }
};

TEST(TermsDialog, FetchesOncePerLanguage) {
  TermsFixture terms;
  terms.open();
  ASSERT_TRUE(terms.wait_filled());
  EXPECT_EQ(terms.app.all<ui::screen::TermsAcceptCheckbox>().size(), 1U);
  terms.close();
  terms.open();
  // Two frames without waiting are enough the second time, because the texts are kept and no
  // request has to finish.
  terms.app.frames(2);
  EXPECT_FALSE(terms.app.all<ui::screen::TermsBodyFilled>().empty());
  EXPECT_EQ(terms.service.request_count("/v1/legal/vantorel/terms"), 1U);
  terms.close();
  terms.app.world().resource_mut<locale::CurrentLanguage>()->language = locale::Language::French;
  terms.app.frame();
  terms.open();
  // A single frame, so that the empty body is seen before an answer could fill it. Texts kept for
  // English must not appear in the French dialog.
  terms.app.frames(1);
  EXPECT_TRUE(terms.app.all<ui::screen::TermsBodyFilled>().empty());
  ASSERT_TRUE(terms.wait_filled());
  EXPECT_EQ(terms.service.request_count("/v1/legal/vantorel/terms"), 2U);
}

TEST(TermsDialog, FailedFetchShowsTheErrorAndOnlyCancelWorks) {
  TermsFixture terms;
  // Only one of the two documents fails. That is enough to fail the whole dialog: nobody can be
  // asked to accept a text that was not shown.
  terms.service.behave("/v1/legal/vantorel/privacy", orvix::testing::PathBehaviour{500});
  orvix::log::Capture logs;
  terms.open();
  ASSERT_TRUE(terms.wait_filled());
  EXPECT_TRUE(terms.app.all<ui::screen::TermsAcceptCheckbox>().empty());
  EXPECT_EQ(logs.find("Failed to load legal texts: ").size(), 1U);
  // The error fits: the thumb fills the track, and dragging it moves nothing.
  terms.app.frames(2);
  const Entity thumb = terms.app.one<ui::screen::TermsScrollbarThumb>();
  // The thumb's share of the track is the visible share of the content. An error text shorter than
  // the view gives the whole track, which leaves the thumb nowhere to go.
  EXPECT_EQ(terms.app.world().get<eui::Node>(thumb)->height, eui::Val::percent(100.0F));
  auto [tx, ty] = terms.app.centre(thumb);
  terms.app.ui->move(tx, ty);
  terms.app.ui->button(true);
  terms.app.frame();
  terms.app.ui->move(tx, ty + 40);
  terms.app.frame();
  terms.app.ui->button(false);
  terms.app.frame();
  EXPECT_FLOAT_EQ(
      terms.app.world().get<eui::ScrollPosition>(terms.app.one<ui::screen::TermsScrollContent>())->y, 0.0F);
  // Without loaded texts there is no checkbox to tick, so the register button must leave the
  // dialog open.
  terms.app.click(terms.app.one<ui::screen::TermsRegisterButton>());
  EXPECT_EQ(terms.app.all<ui::screen::TermsModal>().size(), 1U);
  terms.app.click(terms.app.one<ui::screen::TermsCancelButton>());
  terms.app.frame();
  EXPECT_TRUE(terms.app.all<ui::screen::TermsModal>().empty());
}

TEST(TermsDialog, BlocksThePointerAndKeysBelow) {
  TermsFixture terms;
  // Both belong to the form under the dialog and still exist while it is open, so the clicks below
  // are aimed at real widgets that the dialog covers.
  const Entity email = terms.app.one<ui::screen::EmailInput>();
  const Entity link = terms.app.one<ui::screen::AuthModeLink>();
  terms.open();
  ASSERT_TRUE(terms.wait_filled());
  terms.app.click(email);
  terms.app.ui->type("x");
  terms.app.click(link);
  terms.app.frame();
  EXPECT_TRUE(terms.app.all<InputFocused>().empty());
  EXPECT_TRUE(terms.app.form().email.empty());
  EXPECT_FALSE(terms.app.form().register_mode);
}

TEST(TermsDialog, ScrollsPulsesOnceAndSignsUp) {
  TermsFixture terms;
  // The blank in front is there to be found again at the end: the address must reach the server as
  // it was entered.
  terms.app.form().email = " someone@gmail.com";
  terms.open();
  ASSERT_TRUE(terms.wait_filled());
  terms.app.frames(2);
  const Entity content = terms.app.one<ui::screen::TermsScrollContent>();
  // One wheel line: 36 logical pixels.
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.preciseY = -1.0F;
  terms.app.ui->push(wheel);
  terms.app.frames(2);
  EXPECT_FLOAT_EQ(terms.app.world().get<eui::ScrollPosition>(content)->y, 36.0F);
  // A click in the middle of the track (below the thumb) jumps to half the range; no pulse short
  // of the end.
  const Entity track = terms.app.one<ui::screen::TermsScrollbarTrack>();
  const auto* box = terms.app.world().get<eui::ComputedNode>(track);
  const auto* view = terms.app.world().get<eui::ComputedNode>(content);
  // The range is how far the content can move: its height minus the height of the view. Content of
  // 1000 in a view of 400 can scroll by 600.
  const float range = ui::screen::content_height(terms.app.world(), content) - view->height;
  const int click_y = static_cast<int>(box->centre_y);
  terms.app.ui->click(static_cast<int>(box->centre_x), click_y);
  terms.app.frames(2);
  // The fraction is computed from the whole pixel that was clicked, not taken as one half. With a
  // track centred at 300.5 and 400 high, the top is 100.5 and the click lands on 300, so the
  // fraction is 199.5 / 400 = 0.49875 and a range of 600 gives 299.25.
  const float fraction = (static_cast<float>(click_y) - (box->centre_y - box->height / 2)) / box->height;
  EXPECT_NEAR(terms.app.world().get<eui::ScrollPosition>(content)->y, range * fraction, 0.5F);
  EXPECT_FALSE(terms.app.world().has<TermsAcceptFlashed>(terms.app.one<ui::screen::TermsAcceptCheckbox>()));
  // Scrolled past the end: the layout keeps the offset at the range, and the pulse starts once.
  wheel.wheel.preciseY = -1000.0F;
  terms.app.ui->push(wheel);
  terms.app.frames(3);
  // Two markers are at work: one for the pulse while it runs, gone after the 0.8 s below, and one
  // that records that it was started, so that staying at the end does not start it again.
  const Entity checkbox = terms.app.one<ui::screen::TermsAcceptCheckbox>();
  EXPECT_TRUE(terms.app.world().has<TermsAcceptFlashed>(checkbox));
  EXPECT_TRUE(terms.app.world().has<TermsAcceptFlash>(checkbox));
  terms.app.frame(0.8);
  terms.app.frame();
  EXPECT_FALSE(terms.app.world().has<TermsAcceptFlash>(checkbox));
  // Sign up only once ticked.
  terms.app.click(terms.app.one<ui::screen::TermsRegisterButton>());
  // The end of the text has been reached but the box is not ticked, and that alone keeps the
  // dialog open.
  EXPECT_EQ(terms.app.all<ui::screen::TermsModal>().size(), 1U);
  terms.app.click(checkbox);
  terms.app.click(terms.app.one<ui::screen::TermsRegisterButton>());
  terms.app.frame();
  EXPECT_TRUE(terms.app.all<ui::screen::TermsModal>().empty());
  EXPECT_TRUE(terms.app.form().register_mode);
  EXPECT_TRUE(terms.app.form().loading);
  EXPECT_EQ(terms.app.server.wait_for(1).front(), "Register");
  // The server's list is read under its mutex, as the server may fill it while the test runs.
  std::lock_guard lock(terms.app.server.mutex);
  EXPECT_EQ(terms.app.server.emails.front(), " someone@gmail.com");
}

TEST(TermsDialog, SignUpIsRefusedWhileAGameClientRuns) {
  PrivateDataHome data;
  TermsFixture terms;
  terms.app.form().email = "someone@gmail.com";
  terms.open();
  ASSERT_TRUE(terms.wait_filled());
  terms.app.frames(2);
  // The box is ticked directly in its state, without scrolling or clicking, since this case is
  // about what the register button does afterwards.
  terms.app.world()
      .get_mut<widgets::CheckboxState>(terms.app.one<ui::screen::TermsAcceptCheckbox>())
      ->checked = true;
  orvix::log::Capture logs;
  // Taken only now, with the dialog already filled, and held to the end of the test, so the check
  // made at the button press is the one that meets it.
  HeldGameClientLock client;
  terms.app.click(terms.app.one<ui::screen::TermsRegisterButton>());
  terms.app.frame();
  // The dialog closes, the refusal is told once, and nothing is sent.
  EXPECT_TRUE(terms.app.all<ui::screen::TermsModal>().empty());
  EXPECT_EQ(logs.find("Login blocked: a game client is running on this computer").size(), 1u);
  EXPECT_FALSE(terms.app.form().loading);
  // Goes by the command queue as well as the server, so an empty list means that nothing was sent
  // and not that it was read too early.
  EXPECT_TRUE(terms.app.server.settle(terms.app.world().resource<net::NetworkClient>()->commands).empty());
}

TEST(DialogScroll, PenaltyWheelAndThumbDragThatOutlivesTheWindow) {
  ui::testing::LoginApp app;
  library::PendingBanModal notice{session::BanNotice{"B", {}}};
  // Twelve entries make the list taller than the dialog, without which there would be no range to
  // scroll. The assertion on the range below guards this.
  for (int i = 0; i < 12; ++i) notice.notice.penalties.push_back({"H", "Reason", "Evidence", 1700000000 + i, std::nullopt});
  app.world().insert_resource(std::move(notice));
  app.frames(3);
  const Entity content = app.one<ui::screen::PenaltyScrollContent>();
  ASSERT_FALSE(content.is_null());
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.preciseY = -1.0F;
  app.ui->push(wheel);
  app.frames(2);
  // One wheel line moves this dialog by 21 pixels, not by the 36 of the terms dialog, so the step
  // belongs to each dialog.
  EXPECT_FLOAT_EQ(app.world().get<eui::ScrollPosition>(content)->y, 21.0F);

  const auto* view = app.world().get<eui::ComputedNode>(content);
  const float range = ui::screen::content_height(app.world(), content) - view->height;
  ASSERT_GT(range, 0.0F);
  const auto* track = app.world().get<eui::ComputedNode>(app.one<ui::screen::PenaltyScrollbarTrack>());
  auto [x, y] = app.centre(app.one<ui::screen::PenaltyScrollbarThumb>());
  app.ui->move(x, y);
  app.ui->button(true);
  app.frame();
  app.ui->move(x, y + 20);
  app.frame();
  // The thumb's way is scaled up to the content's: with a range of 600 and a track of 300, 20
  // pixels of drag add 20 × 600 / 300 = 40 to the 21 left by the wheel, which makes 61.
  EXPECT_NEAR(app.world().get<eui::ScrollPosition>(content)->y, 21.0F + 20.0F * range / track->height, 0.5F);
  EXPECT_TRUE(app.world().resource_ref<widgets::AnyScrollbarDragging>().dragging);
  // Released outside the window: the drag waits for the cursor to come back.
  app.ui->leave_window();
  app.ui->button(false);
  app.frame();
  // The button is up by now, but the drag is kept while the cursor is outside and ends in the
  // first frame that has it back.
  EXPECT_TRUE(app.world().resource_ref<library::PenaltyScrollbarDragState>().dragging);
  app.ui->move(x, y);
  app.frame();
  EXPECT_FALSE(app.world().resource_ref<library::PenaltyScrollbarDragState>().dragging);
}

// While a newer layout that squeezes the track waits for its drawing, a drag moves by the track
// the window shows.
TEST(DialogScroll, APenaltyThumbDragMovesByTheTrackAsShownWhileANewerLayoutWaits) {
  ui::testing::LoginApp app(locale::Language::English, {}, {}, widgets::testing::add_slow_frames);
  library::PendingBanModal notice{session::BanNotice{"B", {}}};
  for (int i = 0; i < 12; ++i) notice.notice.penalties.push_back({"H", "Reason", "Evidence", 1700000000 + i, std::nullopt});
  app.world().insert_resource(std::move(notice));
  app.frames(3);
  const Entity content = app.one<ui::screen::PenaltyScrollContent>();
  const Entity track = app.one<ui::screen::PenaltyScrollbarTrack>();
  ASSERT_FALSE(content.is_null());
  const float range =
      ui::screen::content_height(app.world(), content) - app.world().get<eui::ComputedNode>(content)->height;
  // Copied as a number before the track is squeezed, because the node's computed height changes
  // with the newer layout.
  const float track_height = app.world().get<eui::ComputedNode>(track)->height;
  ASSERT_GT(range, 0.0F);
  auto [x, y] = app.centre(app.one<ui::screen::PenaltyScrollbarThumb>());
  app.ui->move(x, y);
  app.ui->button(true);
  // The press is handled while layout and picture still agree, so the drag begins on the track
  // that the user sees.
  app.frame();
  app.ui->slow_frames(true);
  app.world().get_mut<eui::Node>(track)->max_height = eui::Val::px(track_height / 2.0F);
  app.frame();
  // Makes sure that the newer layout really differs; with an unchanged track the check below would
  // hold for either height.
  ASSERT_LT(app.world().get<eui::ComputedNode>(track)->height, track_height * 0.75F) << "the newer layout squeezes it";
  app.ui->move(x, y + 20);
  app.frame();
  // With a range of 600 and a shown track of 300 the offset must be 40. Dividing by the squeezed
  // height of 150 would give 80, and the content would run ahead of the thumb on the screen.
  EXPECT_NEAR(app.world().get<eui::ScrollPosition>(content)->y, 20.0F * range / track_height, 0.5F);
  app.ui->button(false);
  app.frame();
}

/// Whether 30 idle frames presented nothing.
bool idle(ui::testing::LoginApp& app) {
  // Ten frames let drawing left over from the last change finish before the count is taken.
  app.frames(10);
  const auto presents = app.ui->backend->presents();
  app.frames(30);
  return app.ui->backend->presents() == presents;
}

TEST(Idle, FormsPanelAndTermsPresentNothingWhenNothingHappens) {
  {
    SCOPED_TRACE("e-mail form");
    ui::testing::LoginApp app;
    // No field has the focus in these states, so even the blinking caret gives nothing to draw.
    EXPECT_TRUE(idle(app));
    app.go(LoginState::CreatePassword);
    EXPECT_TRUE(idle(app));
  }
  {
    SCOPED_TRACE("account panel");
    ui::testing::LoginApp app;
    app.world().resource_ref<library::SessionData>().public_id = 7;
    app.go(LoginState::LoggedIn);
    EXPECT_TRUE(idle(app));
  }
  {
    SCOPED_TRACE("terms dialog");
    TermsFixture terms;
    terms.open();
    ASSERT_TRUE(terms.wait_filled());
    EXPECT_TRUE(idle(terms.app));
  }
}

TEST(CodeEntry, TheCountdownRedrawsAndPresentsOnlyWhatChangedWithThePixelsOfAWholeRedraw) {
  ui::testing::LoginApp app;
  app.go(LoginState::AwaitingCode);
  // The pointer rests in one place before the settling frames, so no hover change adds a redraw of
  // its own later.
  app.ui->move(900, 100);
  app.frames(30);
  // A reference to the live counters, so later reads see new values; the loop copies the numbers
  // it wants to compare.
  const auto& stats = *app.world().resource<eui::UiStats>();
  const auto bytes = [&] {
    const SDL_Surface* s = app.ui->backend->surface();
    const auto* p = static_cast<const std::uint8_t*>(s->pixels);
    // Copies pitch × height bytes, since a row may be longer than its visible pixels. A copy is
    // needed because the surface is drawn over before the comparison.
    return std::vector<std::uint8_t>(p, p + static_cast<std::ptrdiff_t>(s->pitch) * s->h);
  };
  for (int tick = 0; tick < 3; ++tick) {
    SCOPED_TRACE(tick);
    const auto redraws = stats.redraws;
    const auto partials = stats.partial_redraws;
    // One second: the countdowns change once (and the caret blinks where a box has focus).
    for (int i = 0; i < 60; ++i) {
      const auto before = stats.redraws;
      app.frame();
      // Frames that drew nothing presented nothing new, so the last presented part would be an old
      // one.
      if (stats.redraws == before) continue;
      // What changed is a few small nodes: only their part goes to the window system.
      const auto part = app.ui->backend->last_presented_part();
      ASSERT_TRUE(part);
      // Less than a tenth of the window: 1280 × 720 / 10 is 92160 pixels. An empty result is
      // stopped by the assertion before it is read here.
      EXPECT_LT(part->w * part->h, 1280 * 720 / 10);
    }
    EXPECT_GE(stats.redraws, redraws + 1);
    // Both counters must have grown by the same amount; one whole redraw among them would leave
    // the partial count behind.
    EXPECT_EQ(stats.partial_redraws - partials, stats.redraws - redraws) << "every redraw was partial";
    const auto partial = bytes();
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    // An exposed window has to be drawn anew as a whole. The clock moves by just one frame, so the
    // picture should be the same as the one put together from parts.
    e.window.event = SDL_WINDOWEVENT_EXPOSED;
    app.ui->push(e);
    app.frame();
    // Compared inside a plain truth check, so a mismatch prints this message and not the bytes of
    // two full pictures.
    EXPECT_TRUE(partial == bytes()) << "the partial frame differs from a whole redraw";
  }
}

TEST(IdleFrames, AStillScreenWritesNothingSoTheSystemsThatFollowTheWorldSkipItsFrames) {
  for (StillScreen screen :
       {StillScreen::EmailForm, StillScreen::CodeForm, StillScreen::SignedIn, StillScreen::MinimisedPlaying}) {
    SCOPED_TRACE(static_cast<int>(screen));
    LoginApp app;
    PausedChild client;
    show_still_screen(app, client, screen);
    const auto before = app.ui->app.system_counts();
    std::set<std::string, std::less<>> writers;
    for (int i = 0; i < 30; ++i) {
      // The world's write mark is compared across a single frame. Only the last writer can be
      // asked for, so a system followed by another one in the same frame is not seen in that
      // frame.
      const auto written = app.world().last_write();
      app.frame();
      if (app.world().last_write() != written) writers.emplace(app.world().last_writer());
    }
    // The caret's blink turns twice a second, focused field or not, and the code form's
    // countdown shows another second once a second; nothing else writes.
    EXPECT_THAT(writers, ::testing::IsSubsetOf({std::string("update_cursor_blink"), std::string("update_countdown_timers")}));
    const auto after = app.ui->app.system_counts();
    // Most of a frame's systems follow the world and skip; the rest poll a clock or a thread.
    EXPECT_GT(after.unchanged_skips - before.unchanged_skips, after.runs - before.runs);
  }
}

TEST(IdleFrames, MinimisedWhileTheGameRunsFramesLayOutDrawAndPresentNothingUntilRestored) {
  ui::testing::LoginApp app;
  ui::testing::PausedChild client;
  auto& session = app.world().resource_ref<library::SessionData>();
  session.nickname = "Ayla";
  session.refresh_token = orvix::SecretString("t");
  app.go(LoginState::LoggedIn);
  client.mark_running(app.world());
  app.ui->backend->minimise();
  app.frames(10);
  // Without a minimised window the unchanged counters below would say nothing about this case, so
  // the test stops here if it is not so.
  ASSERT_TRUE(app.world().resource<engine::platform::WindowInfo>()->minimised);

  const auto& stats = *app.world().resource<eui::UiStats>();
  const auto& canvas = *app.world().resource<engine::platform::Canvas>();
  // A copy to compare with, next to the live reference above it.
  const eui::UiStats before = stats;
  const auto presents = canvas.presents;
  const auto builds = app.world().resource<ui::screen::GamePanelMemo>()->builds;
  app.frames(120);  // two seconds, the game still running
  EXPECT_EQ(stats.layouts, before.layouts);
  EXPECT_EQ(stats.redraws, before.redraws);
  EXPECT_EQ(canvas.presents, presents);
  EXPECT_EQ(app.world().resource<ui::screen::GamePanelMemo>()->builds, builds);
  const auto& running =
      library::game_entry(*app.world().resource<library::GameLibrary>(), packages::GameId::Vantorel).running;
  // The game is still known as running with the same process, so the frames were cheap because
  // nothing was shown and not because the game had been given up.
  ASSERT_TRUE(running.has_value());
  EXPECT_EQ(running->pid, client.pid);

  // Restored, the window is drawn whole once and presented.
  app.ui->backend->restore();
  app.frame();
  // One more redraw with the partial count unchanged means that the window was drawn whole, as
  // nothing drawn before minimising can be relied on.
  EXPECT_EQ(stats.redraws, before.redraws + 1);
  EXPECT_EQ(stats.partial_redraws, before.partial_redraws);
  EXPECT_EQ(canvas.presents, presents + 1);
}

}  // namespace
}  // namespace orvix::launcher::ui::signin::testing
