// Keyboard focus order over the e-mail form and the dialogs, and the copy-id button's feedback.
#include <gtest/gtest.h>

#include <set>

#include "orvix/engine/log.hpp"
#include "screen_parts_app.hpp"
#include "src/ui/screen/dialogs.hpp"
#include "src/ui/screen/forms.hpp"
#include "src/ui/screen/modal_root.hpp"
#include "src/ui/widgets/text_input.hpp"

namespace orvix::launcher::ui::screen {
namespace {

using testing::PartsApp;
using engine::Entity;
namespace eui = engine::ui;
namespace w = widgets;

/// Counts frames in which a watched button became pressed, from a system before and one after
/// the focus system.
struct Presses {
  // Set by the test once it knows which button has focus; presses of other entities are not
  // counted.
  Entity watched;
  int before = 0;
  int after = 0;
};
// Running ahead of the focus system, it sees a press made there one frame late, and only if the
// button is still Pressed by then.
void count_before(engine::SystemContext& ctx) {
  auto presses = ctx.resource_mut<Presses>();
  // The change filter keeps a button that merely stays Pressed from being counted again; a new
  // write counts as a new press.
  for (auto [e, state] : ctx.query<const eui::Interaction>().changed<eui::Interaction>()) {
    if (e == presses.get().watched && state == eui::Interaction::Pressed) ++presses->before;
  }
}
// Running behind the focus system, it sees a press in the same frame that made it.
void count_after(engine::SystemContext& ctx) {
  auto presses = ctx.resource_mut<Presses>();
  for (auto [e, state] : ctx.query<const eui::Interaction>().changed<eui::Interaction>()) {
    if (e == presses.get().watched && state == eui::Interaction::Pressed) ++presses->after;
  }
}

struct FocusApp : PartsApp {
  Entity form;
  explicit FocusApp(const std::function<void(engine::App&)>& extra = {}) : PartsApp(extra) {
    form = build_in_column([&](engine::ChildBuilder& b) { spawn_form_container(b, theme()); });
  }
  void tab(bool shift = false) {
    // Shift stays down through the frame that handles Tab and is released in a second one, so the
    // next plain `tab()` does not go backwards. A Shift+Tab therefore takes two frames and a Tab
    // one.
    if (shift) w.key(true, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT);
    w.tap(SDLK_TAB);
    w.frame();
    if (shift) {
      w.key(false, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT);
      w.frame();
    }
  }
  /// The entity holding focus: the focused input, else the keyboard-focused button.
  Entity focused() {
    auto inputs = all<w::InputFocused>();
    if (!inputs.empty()) return inputs.front();
    auto buttons = all<KeyboardFocus>();
    return buttons.empty() ? Entity::null() : buttons.front();
  }
  // The stops under `root` in walking order, whatever has focus now. Scrollbar thumbs and the
  // penalty track are passed as nodes to leave out.
  std::vector<TabStop> stops(Entity root) {
    std::vector<TabStop> list;
    std::unordered_set<Entity> skipped;
    for (Entity e : all<w::ScrollbarThumb>()) skipped.insert(e);
    for (Entity e : all<PenaltyScrollbarTrack>()) skipped.insert(e);
    collect_tab_order(world(), root, skipped, list);
    return list;
  }
};

TEST(FocusOrder, EmailFormStopsWrapBothWays) {
  FocusApp app;
  const auto stops = app.stops(app.one<FormContainer>());
  std::vector<Entity> want{app.one<EmailInput>(), app.one<PasswordInput>(), app.one<ForgotPasswordLink>()};
  // The form has one such button, which makes six stops: two inputs, the forgot link, this action,
  // the checkbox and the mode link.
  for (auto [e, action] : engine::Query<const LoginAction>(app.world(), 0)) want.push_back(e);
  want.push_back(app.one<KeepLoginCheckbox>());
  want.push_back(app.one<AuthModeLink>());
  ASSERT_EQ(stops.size(), 6U);
  for (std::size_t i = 0; i < stops.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(stops[i].entity, want[i]);
    EXPECT_EQ(stops[i].input, i < 2);
  }

  // With nothing focused, going back starts at the last stop; the Tab after it wraps round to the
  // first.
  app.tab(true);
  EXPECT_EQ(app.focused(), want[5]);
  EXPECT_EQ(app.w.get<eui::Outline>(want[5]), keyboard_focus_outline(app.theme()));
  app.tab();
  EXPECT_EQ(app.focused(), want[0]);
  EXPECT_FALSE(app.world().has<eui::Outline>(want[5]));
  // A focused input shows it by its border colour, a focused button by an outline, so leaving each
  // has its own check.
  EXPECT_EQ(app.w.get<eui::BorderColor>(want[0]).color, app.theme().border_focus);
  // Five Tabs lead from stop 0 to stop 5, and the one after the loop wraps.
  for (std::size_t i = 1; i < 6; ++i) app.tab();
  EXPECT_EQ(app.focused(), want[5]);
  EXPECT_EQ(app.w.get<eui::BorderColor>(want[0]).color, app.theme().border);
  app.tab();
  EXPECT_EQ(app.focused(), want[0]);
  app.tab(true);
  EXPECT_EQ(app.focused(), want[5]);

  // A mouse press anywhere drops the outline.
  app.w.click(5, 700);
  EXPECT_TRUE(app.all<KeyboardFocus>().empty());
  EXPECT_FALSE(app.world().has<eui::Outline>(want[5]));
}

TEST(FocusOrder, AShiftTabReleasedWithinTheFrameStillGoesBack) {
  FocusApp app;
  app.tab();
  ASSERT_EQ(app.focused(), app.one<EmailInput>());
  // Shift is already up again when the frame runs, so the direction has to come from its state at
  // the moment of the Tab. From the first stop, back means the last.
  app.w.quick_chord(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, SDLK_TAB);
  app.w.frame();
  EXPECT_EQ(app.focused(), app.one<AuthModeLink>());
}

TEST(FocusOrder, SelectsTheTextOfTheInputItEnters) {
  FocusApp app;
  const Entity email = app.one<EmailInput>();
  const Entity password = app.one<PasswordInput>();
  // Three characters but four bytes in UTF-8, so the caret at 3 shows that positions count
  // characters.
  app.w.input(email).text.assign("a\u00e9c");
  app.tab();
  EXPECT_EQ(app.w.get<w::TextInput>(email).caret, 3U);
  EXPECT_EQ(app.w.get<w::TextInput>(email).selection_anchor, std::optional<std::size_t>(0));
  app.tab();
  EXPECT_EQ(app.w.get<w::TextInput>(password).caret, 0U);
  // An empty input gets no anchor at all, rather than a selection of zero length.
  EXPECT_EQ(app.w.get<w::TextInput>(password).selection_anchor, std::nullopt);
}

TEST(FocusOrder, SkipsHiddenEmptyAndScrollbarNodes) {
  FocusApp app;
  app.world().get_mut<eui::Node>(app.one<PasswordFieldGroup>())->visibility = eui::Visibility::Hidden;
  eui::Node& link = app.world().get_mut<eui::Node>(app.one<AuthModeLink>()).write();
  // Zero width and height alone would leave the area of the padding, so that is cleared too, and
  // clipping hides content that would spill out.
  link.width = eui::Val::px(0.0F);
  link.height = eui::Val::px(0.0F);
  link.padding = eui::Edges{};
  link.overflow = eui::Overflow::clip();
  app.w.frame();
  // Of the six stops, the empty link accounts for one and the hidden group for two, which leaves
  // three.
  EXPECT_EQ(app.stops(app.one<FormContainer>()).size(), 3U);

  app.build([&](engine::Commands& c) { spawn_penalty_dialog(c, app.theme(), {}, std::nullopt); });
  const auto stops = app.stops(app.one<PenaltyModal>());
  ASSERT_EQ(stops.size(), 1U);
  EXPECT_EQ(stops[0].entity, app.one<BlockModalDismiss>());
}

// Tab walks the stops the window shows: a link that a newer layout shows, while its drawing
// waits, is not one yet, and one it hides still is.
TEST(FocusOrder, TabWalksTheStopsOnScreenWhileANewerLayoutWaits) {
  FocusApp app(widgets::testing::add_slow_frames);
  const Entity forgot = app.one<ForgotPasswordLink>();
  const Entity password = app.one<PasswordInput>();
  Entity action = Entity::null();
  for (auto [e, marker] : engine::Query<const LoginAction>(app.world(), 0)) action = e;
  const auto set_shown = [&](bool shown) {
    app.world().get_mut<eui::Node>(forgot)->visibility = shown ? eui::Visibility::Inherited : eui::Visibility::Hidden;
  };
  // From the password field, Tab in the frame after the link is shown or hidden, the drawing waiting.
  const auto tab_before_drawing = [&](bool shown) {
    // While frames are slow, the changed layout waits to be drawn and the Tab must go by what the
    // window still shows. The frame after switching back draws it, so window and layout agree
    // again before the next step.
    app.w.slow_frames(true);
    set_shown(shown);
    app.w.frame();
    app.tab();
    const Entity reached = app.focused();
    app.w.slow_frames(false);
    app.w.frame();
    return reached;
  };
  set_shown(false);
  app.w.frame();
  app.tab();
  app.tab();
  ASSERT_EQ(app.focused(), password);
  EXPECT_EQ(tab_before_drawing(true), action) << "the link is not on screen yet";
  // Two steps back from the action pass the link and land on the password field. Without the link
  // as a stop they would end on the e-mail field.
  app.tab(true);
  app.tab(true);
  ASSERT_EQ(app.focused(), password) << "drawn, the link is a stop between them";
  EXPECT_EQ(tab_before_drawing(false), forgot) << "the link is still on screen";
}

TEST(FocusOrder, OnlyTheTopmostDialog) {
  FocusApp app;
  app.click(app.one<EmailInput>());
  ASSERT_FALSE(app.all<w::InputFocused>().empty());
  // The prompt is spawned last, which puts it above the penalty dialog.
  app.build([&](engine::Commands& c) {
    spawn_penalty_dialog(c, app.theme(), {}, std::nullopt);
    spawn_close_prompt(c, app.theme());
  });
  // Opening dropped the input focus; set it again as if it had stayed, to check that an input
  // outside the dialog counts as no position.
  app.world().insert(app.one<EmailInput>(), w::InputFocused{});
  std::vector<Entity> prompt_buttons;
  for (auto [e, action] : engine::Query<const ClosePromptAction>(app.world(), 0)) prompt_buttons.push_back(e);
  std::set<Entity> seen;
  // Six Tabs go through all of the prompt's stops. The set drops repeats, so equality below means
  // each of its buttons was reached and nothing in the form or the lower dialog was.
  for (int i = 0; i < 6; ++i) {
    app.tab();
    seen.insert(app.focused());
    if (i == 0) {
      EXPECT_TRUE(app.all<w::InputFocused>().empty());
      // The prompt's first stop in tree order is its "×".
      EXPECT_EQ(app.w.get<ClosePromptAction>(app.focused()), ClosePromptAction::Dismiss);
    }
  }
  EXPECT_EQ(seen, std::set<Entity>(prompt_buttons.begin(), prompt_buttons.end()));
}

TEST(FocusOrder, EnterPressesOnceWhateverTheSystemOrder) {
  FocusApp app([](engine::App& a) {
    a.insert_resource(Presses{});
    // One counter on each side of the focus system: a press must be seen exactly once by systems
    // in either position.
    a.add_systems(engine::stage::Update, {ORVIX_SYSTEM(count_before).before(handle_tab_navigation),
                                          ORVIX_SYSTEM(count_after).after(handle_tab_navigation)});
  });
  app.tab(true);
  const Entity link = app.focused();
  app.world().resource_mut<Presses>()->watched = link;
  auto frame = [&] { app.w.frame(); };
  app.w.tap(SDLK_RETURN);
  frame();
  EXPECT_EQ(app.w.get<eui::Interaction>(link), eui::Interaction::Pressed);
  // The first extra frame is where `count_before` sees the press; after both, the button must be
  // back to None.
  frame();
  frame();
  EXPECT_EQ(app.w.get<eui::Interaction>(link), eui::Interaction::None);
  EXPECT_EQ(app.world().resource<Presses>()->before, 1);
  EXPECT_EQ(app.world().resource<Presses>()->after, 1);

  // Held Enter: every repeat presses again.
  app.w.key(true, SDLK_RETURN, SDL_SCANCODE_RETURN);
  frame();
  // Built by hand to carry the repeat flag, which marks the event as coming from a key still held
  // down.
  SDL_Event repeat{};
  repeat.type = SDL_KEYDOWN;
  repeat.key.keysym.sym = SDLK_RETURN;
  repeat.key.keysym.scancode = SDL_SCANCODE_RETURN;
  repeat.key.repeat = 1;
  app.w.push(repeat);
  frame();
  app.w.key(false, SDLK_RETURN, SDL_SCANCODE_RETURN);
  frame();
  frame();
  // One press from the tap, one from the key going down and one from the repeat make three; the
  // release adds none. The frame after the release gives `count_before` time to catch up.
  EXPECT_EQ(app.world().resource<Presses>()->before, 3);
  EXPECT_EQ(app.world().resource<Presses>()->after, 3);

  // Enter with only an input focused presses nothing.
  app.tab();
  ASSERT_FALSE(app.all<w::InputFocused>().empty());
  app.w.tap(SDLK_RETURN);
  frame();
  frame();
  EXPECT_EQ(app.world().resource<Presses>()->after, 3);
}

TEST(FocusOrder, TabAndEnterReachAnOkPushedOffTheWindow) {
  FocusApp app;
  std::string text;
  // 200 copies of a 32-character sentence, 6400 characters, make the dialog taller than the
  // window.
  for (int i = 0; i < 200; ++i) text += "The servers are being upgraded. ";
  app.build([&](engine::Commands& c) { spawn_maintenance_modal(c, app.theme(), text); });
  const Entity ok = app.one<BlockModalDismiss>();
  ASSERT_FALSE(ok.is_null());
  // Makes sure the button really lies below the window's 720 pixels, as the rest of the test would
  // prove little otherwise.
  EXPECT_GT(app.rect(ok)[1], 720.0F);
  app.tab();
  EXPECT_EQ(app.focused(), ok);
  app.w.tap(SDLK_RETURN);
  app.w.frame();
  EXPECT_EQ(app.w.get<eui::Interaction>(ok), eui::Interaction::Pressed);
}

// A 24-pixel copy button at (100, 100), so `press()` aims at its centre, (112, 112). One icon
// piece is its direct child; the other sits a level deeper, inside a square that is not a piece
// itself.
struct CopyApp : PartsApp {
  Entity button;
  Entity piece;
  Entity nested;
  CopyApp() {
    eui::Node node;
    node.position = eui::PositionType::Absolute;
    node.inset.left = eui::Val::px(100.0F);
    node.inset.top = eui::Val::px(100.0F);
    node.width = eui::Val::px(24.0F);
    node.height = eui::Val::px(24.0F);
    eui::Node square;
    square.width = eui::Val::px(10.0F);
    square.height = eui::Val::px(10.0F);
    square.border = eui::Edges::all(1.5F);
    build([&](engine::Commands& c) {
      button = c.spawn(node, CopyIdButton{"ID 000042"}, eui::Interaction{})
                   .with_children([&](engine::ChildBuilder& b) {
                     piece = b.spawn(square, CopyIdIconPiece{}, eui::BorderColor{}).id();
                     b.spawn(square).with_children([&](engine::ChildBuilder& inner) {
                       nested = inner.spawn(square, CopyIdIconPiece{}, eui::BorderColor{}).id();
                     });
                   })
                   .id();
    });
  }
  ui::widgets::Color color() { return w.get<eui::BorderColor>(piece).color; }
  // Runs one frame with the button down and only queues the release, which the next frame handles.
  // The pointer stays over the button afterwards.
  void press() {
    w.move(112, 112);
    w.button(true);
    w.frame(0.1);
    w.button(false);
  }
};

TEST(CopyId, GreenForOnePointTwoSecondsOfFrames) {
  CopyApp app;
  EXPECT_EQ(app.color(), app.theme().text_muted);
  app.press();
  EXPECT_EQ(app.w.backend->clipboard_text().value(), "ID 000042");
  EXPECT_EQ(app.color(), app.theme().success);
  // The deeper piece keeps its default colour: feedback recolours direct children only.
  EXPECT_EQ(app.w.get<eui::BorderColor>(app.nested).color, ui::widgets::Color{});
  // 1.2 s of 0.1 s frames is 1.2e9 ns, short of the timer's 1.200000048 s.
  // Hovering or leaving while green changes nothing.
  for (int i = 1; i < 12; ++i) {
    // The pointer leaves halfway, so the colour after the green is the muted one; returning later
    // gives the hover colour.
    if (i == 6) app.w.move(5, 700);
    app.w.frame(0.1);
    ASSERT_EQ(app.color(), app.theme().success) << i;
  }
  // One frame in `press()` and eleven in the loop make 1.2 s, just short of the end. This
  // thirteenth frame passes it.
  app.w.frame(0.1);
  EXPECT_EQ(app.color(), app.theme().text_muted);
  EXPECT_FALSE(app.world().has<CopyIdFeedback>(app.button));
  app.w.move(112, 112);
  app.w.frame(0.1);
  EXPECT_EQ(app.color(), app.theme().text);
}

TEST(CopyId, ASecondPressRestarts) {
  CopyApp app;
  app.press();
  // The first of these frames handles the queued release, without which the second press would not
  // be a new one.
  for (int i = 0; i < 4; ++i) app.w.frame(0.1);
  app.press();
  // 0.5 s after the first press: 1.2 s more of green from here.
  for (int i = 1; i < 12; ++i) {
    // The first press alone would have ended the green at its thirteenth frame, which is `i` = 7
    // here, so staying green to 11 proves the restart.
    app.w.frame(0.1);
    ASSERT_EQ(app.color(), app.theme().success) << i;
  }
  app.w.frame(0.1);
  app.w.frame(0.1);
  // The pointer never left the button, hence the hover colour instead of the muted one.
  EXPECT_EQ(app.color(), app.theme().text);
}

TEST(CopyId, AFailingClipboardWarnsOncePerPress) {
  CopyApp app;
  app.w.backend->set_clipboard_broken(true);
  // Capturing starts after the app is built, so start-up messages stay out of it.
  orvix::log::Capture logs;
  app.press();
  // Further frames without a press would reveal a warning repeated every frame.
  for (int i = 0; i < 3; ++i) app.w.frame(0.1);
  // The hover colour, not green: a failed copy must not look like a success.
  EXPECT_EQ(app.color(), app.theme().text);
  const auto lines = logs.at(spdlog::level::warn, "orvix_launcher::ui::login::copy_id");
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_EQ(lines[0].message, "Failed to copy the public id: Could not set the clipboard");
  EXPECT_FALSE(app.world().has<CopyIdFeedback>(app.button));
}

}  // namespace
}  // namespace orvix::launcher::ui::screen
