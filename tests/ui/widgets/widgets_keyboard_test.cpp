// Keyboard editing, the clipboard, Escape and undo of text fields in a headless app.
#include <gtest/gtest.h>

#include "src/ui/widgets/components.hpp"
#include "src/ui/widgets/input_history.hpp"
#include "src/ui/widgets/input_systems.hpp"
#include "src/ui/widgets/notification.hpp"
#include "src/ui/widgets/widgets_plugin.hpp"
#include "widgets_app.hpp"

namespace orvix::launcher::ui::widgets {
namespace {

using engine::Entity;
using testing::WidgetApp;
namespace eui = engine::ui;

// Drives one focused text field through simulated key, text and pointer events and checks what the
// editing, clipboard and undo systems leave in it. Events are queued on the app and take effect
// when a frame runs, so tests advance frames before reading the text, caret or drawn parts. Frame
// length matters too, because the undo history merges typing by the time between keys. The last
// test needs no field and checks the plugin's resources and its idle behaviour.
class Typing : public ::testing::Test {
 protected:
  WidgetApp w;
  Entity f = w.field(100, 50, 291, 40);

  void SetUp() override {
    w.frame();
    // The press needs the frame before it, which lays the field out. It lands inside the 291 by 40
    // box at (100, 50) and gives the focus that typing depends on.
    w.click(120, 70);
  }
  /// Frames at a typing pace of 0.1 s.
  void keys(const std::string& s) {
    // One frame per character lets the history see growth by one each time. At 0.1 s apart, a
    // whole call merges into a single undo step.
    for (char c : s) {
      w.type_char(c);
      w.frame(0.1);
    }
  }
};

TEST_F(Typing, TypedTextAppearsAroundTheCaret) {
  keys("held");
  // Two steps left from the end of "held" put the caret at 2, so the "l" goes between "he" and
  // "ld" and leaves the caret at 3.
  w.tap(SDLK_LEFT);
  w.tap(SDLK_LEFT);
  w.frame();
  keys("l");
  EXPECT_EQ(w.text(f), "helld");
  EXPECT_EQ(w.get<TextInput>(f).caret, 3u);
  EXPECT_EQ(w.shown<InputTextBefore>(f), "hel");
  EXPECT_EQ(w.shown<InputTextAfter>(f), "ld");
}

TEST_F(Typing, KeysWithoutFocusAreDropped) {
  w.tap(SDLK_ESCAPE);
  w.frame();
  EXPECT_FALSE(w.world().has<InputFocused>(f));
  EXPECT_EQ(w.get<eui::BorderColor>(f).color, w.theme().border);
  keys("ab");
  // Focusing again afterwards shows that the earlier keys were discarded, not kept for the next
  // field to gain focus.
  w.click(120, 70);
  EXPECT_EQ(w.text(f), "");
}

TEST_F(Typing, EscapeAlsoReleasesSpecialInputs) {
  w.world().insert(f, SpecialInput{});
  keys("x");
  EXPECT_EQ(w.text(f), "") << "special inputs get no generic editing";
  w.tap(SDLK_ESCAPE);
  w.frame();
  EXPECT_FALSE(w.world().has<InputFocused>(f));
}

TEST_F(Typing, SelectAllCopyCutAndPaste) {
  keys("copy me");
  w.ctrl(SDLK_a);
  w.frame();
  EXPECT_EQ(w.get<TextInput>(f).selection_anchor, 0u);
  // Copying must leave the selection in place, since the cut below relies on it to empty the
  // field.
  w.ctrl(SDLK_c);
  w.frame();
  EXPECT_EQ(w.backend->clipboard_text().value_or(""), "copy me");
  w.ctrl(SDLK_x);
  w.frame();
  EXPECT_EQ(w.text(f), "");
  w.ctrl(SDLK_v);
  w.ctrl(SDLK_v);
  w.frame();
  EXPECT_EQ(w.text(f), "copy mecopy me");
}

TEST_F(Typing, AltGrWithControlTypes) {
  // Some keyboard layouts report AltGr as left Control plus right Alt. That pair must not count as
  // a command, or the "@" would be lost.
  w.key(true, SDLK_LCTRL, SDL_SCANCODE_LCTRL);
  w.key(true, SDLK_RALT, SDL_SCANCODE_RALT);
  w.key(true, SDLK_q, SDL_SCANCODE_Q);
  w.text_event("@");
  w.frame();
  EXPECT_EQ(w.text(f), "@");
}

TEST_F(Typing, MaxLengthHoldsForInputMethodText) {
  // The limit counts characters, not bytes: after "ab" two of the three committed characters fit,
  // giving 4 characters in 8 bytes. The caret counts the same way.
  w.input(f).max_len = 4;
  keys("ab");
  w.text_event("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");  // three characters committed at once
  w.frame();
  EXPECT_EQ(w.text(f), "ab\xE6\x97\xA5\xE6\x9C\xAC");
  EXPECT_EQ(w.get<TextInput>(f).caret, 4u);
  keys("c");
  EXPECT_EQ(w.text(f), "ab\xE6\x97\xA5\xE6\x9C\xAC");
}

TEST_F(Typing, EmailFieldsStoreSmallLetters) {
  w.input(f).kind = InputKind::Email;
  keys("Ab");
  // A capital letter outside ASCII is stored unchanged; only the "A" typed above is lowered.
  w.text_event("\xC3\x89");
  w.frame();
  EXPECT_EQ(w.text(f), "ab\xC3\x89");
}

TEST_F(Typing, PasswordsAreNeverCopied) {
  Entity p = w.field(100, 150, 291, 40, InputKind::Password);
  w.frame();
  w.click(120, 170);
  ASSERT_TRUE(w.backend->set_clipboard_text("keep"));
  keys("secret");
  w.ctrl(SDLK_a);
  w.ctrl(SDLK_c);
  w.ctrl(SDLK_x);
  w.frame();
  EXPECT_EQ(w.backend->clipboard_text().value_or(""), "keep");
  EXPECT_EQ(w.text(p), "secret");
  // The refused cut keeps the selection as well as the text, so this paste replaces "secret"
  // instead of adding to it.
  w.ctrl(SDLK_v);
  w.frame();
  EXPECT_EQ(w.text(p), "keep");
}

TEST_F(Typing, UndoRestoresStepByStep) {
  keys("abc");
  // A pause longer than the one-second merge window makes "d" a step of its own, apart from "abc".
  w.frame(2.0);
  keys("d");
  w.ctrl(SDLK_z);
  w.frame();
  EXPECT_EQ(w.text(f), "abc");
  EXPECT_EQ(w.get<TextInput>(f).caret, 3u);
  EXPECT_EQ(w.get<InputHistory>(f).undo_stack.size(), 1u) << "the undo itself records nothing";
  w.ctrl(SDLK_z);
  w.frame();
  EXPECT_EQ(w.text(f), "");
  // With the stack empty, a further undo changes nothing.
  w.ctrl(SDLK_z);
  w.frame();
  EXPECT_EQ(w.text(f), "");
}

TEST_F(Typing, TwoUndosInOneFrame) {
  keys("a");
  w.frame(2.0);
  keys("b");
  // Control is held down by hand so that both taps reach the same frame. Each must pop its own
  // step: handling one undo per frame would leave "a".
  w.key(true, SDLK_LCTRL, SDL_SCANCODE_LCTRL);
  w.tap(SDLK_z);
  w.tap(SDLK_z);
  w.frame();
  EXPECT_EQ(w.text(f), "");
}

TEST_F(Typing, UndoIgnoresAltGrAndSpecialInputs) {
  keys("a");
  w.key(true, SDLK_RALT, SDL_SCANCODE_RALT);
  w.ctrl(SDLK_z);
  w.key(false, SDLK_RALT, SDL_SCANCODE_RALT);
  EXPECT_EQ(w.text(f), "az") << "with AltGr the key types its character and undoes nothing";
  w.world().insert(f, SpecialInput{});
  w.ctrl(SDLK_z);
  w.frame();
  EXPECT_EQ(w.text(f), "az");
}

TEST_F(Typing, TextSetByOtherCodeIsUndoable) {
  keys("mine");
  w.frame(2.0);
  w.world().get_mut<TextInput>(f)->text.clear();
  w.world().get_mut<TextInput>(f)->caret = 0;
  // The history finds changes by comparing the field with what it last recorded, so this frame
  // turns the outside clear into a step that holds "mine".
  w.frame();
  w.ctrl(SDLK_z);
  w.frame();
  EXPECT_EQ(w.text(f), "mine");
}

TEST(WidgetsPlugin, KeepsExistingResourcesAndIdlesWithoutWidgets) {
  engine::App app;
  NotificationQueue queue;
  queue.entries.push_back({"kept", 1.0f, NotificationType::Info});
  app.insert_resource(std::move(queue));
  // The values set here and below let the checks tell a kept resource from one the plugin put in
  // its place.
  app.insert_resource(AnyScrollbarDragging{true});
  CursorBlinkState blink;
  blink.visible = false;
  app.insert_resource(std::move(blink));
  app.add_plugin(WidgetsPlugin{});
  EXPECT_EQ(app.world().resource<NotificationQueue>()->entries.size(), 1u);
  EXPECT_TRUE(app.world().resource<AnyScrollbarDragging>()->dragging);
  EXPECT_FALSE(app.world().resource<CursorBlinkState>()->visible);
  // The blink period is 0.53 s held as a float, which is about 0.529999971 s, hence the odd
  // nanosecond count.
  EXPECT_EQ(app.world().resource<CursorBlinkState>()->timer.duration(), engine::Nanos(529'999'971));

  engine::App bare;
  bare.use_virtual_clock();
  bare.add_plugin(WidgetsPlugin{});
  bare.update();  // start-up queues the eye images
  // Counted after the first update so that start-up work is left out. An equal structure version
  // later also rules out components being added and removed again, which the entity count alone
  // would miss.
  const auto entities = bare.world().entity_count();
  const auto version = bare.world().structure_version();
  for (int i = 0; i < 3; ++i) bare.update();
  EXPECT_EQ(bare.world().entity_count(), entities);
  EXPECT_EQ(bare.world().structure_version(), version);
}

}  // namespace
}  // namespace orvix::launcher::ui::widgets
