// The password eye, buttons, checkbox, countdown and toasts in a headless app.
#include <gtest/gtest.h>

#include "src/ui/widgets/button.hpp"
#include "src/ui/widgets/countdown.hpp"
#include "src/ui/widgets/notification.hpp"
#include "widgets_app.hpp"

namespace orvix::launcher::ui::widgets {
namespace {

using engine::Entity;
using testing::WidgetApp;
namespace eui = engine::ui;

// Places real widgets in a headless app, moves and presses a simulated pointer or lets time pass,
// then reads back the components that the widget systems wrote. Colours are compared with the
// app's theme, so a palette change doesn't break the tests. A new widget needs a frame to be laid
// out before the pointer can hit it, which is why tests run frames before they press. Countdowns
// and toasts depend on the frame lengths passed in, and their limits are chosen around those sums.
TEST(PasswordEye, PressesRevealAndHideWithoutTouchingFocus) {
  WidgetApp w;
  Entity p = w.field(100, 150, 291, 40, InputKind::Password);
  w.frame();
  w.frame();
  Entity icon = w.part<PasswordEyeIcon>(p);
  const auto& icons = *w.world().resource<PasswordEyeIcons>();
  // Read anew at each call, because a press swaps the image on the same icon entity.
  const auto image = [&] { return w.get<eui::ImageNode>(icon).image; };
  EXPECT_EQ(w.get<eui::Node>(icon).visibility, eui::Visibility::Inherited);
  EXPECT_EQ(image(), icons.eye);
  EXPECT_EQ(w.get<eui::ImageNode>(icon).tint, w.theme().text_muted);

  // The button spans 40 px to 4 px from the field's right edge (391).
  w.move(370, 170);
  w.frame();
  EXPECT_EQ(w.get<eui::ImageNode>(icon).tint, w.theme().text);

  // The first press reveals and the second hides; the pointer stays on the button throughout.
  const bool expected[] = {true, false};
  for (bool revealed : expected) {
    SCOPED_TRACE(revealed);
    w.click(370, 170);
    EXPECT_EQ(w.get<PasswordReveal>(p).revealed, revealed);
    EXPECT_EQ(image(), revealed ? icons.eye_off : icons.eye);
    EXPECT_FALSE(w.world().has<InputFocused>(p)) << "the eye blocks the press from its field";
  }
  w.move(700, 300);
  w.frame();
  EXPECT_EQ(w.get<eui::ImageNode>(icon).tint, w.theme().text_muted);
}

TEST(PasswordEye, FieldWithoutRevealFlagStaysMasked) {
  WidgetApp w;
  Entity p = w.field(100, 150, 291, 40, InputKind::Password);
  // Without this component a press on the eye has no state to flip, so both the two bullets and
  // the plain eye image must remain.
  w.world().remove<PasswordReveal>(p);
  w.input(p).text.assign("pw");
  w.frame();
  w.frame();
  w.click(370, 170);
  EXPECT_EQ(w.shown<InputTextDisplay>(p), "\u2022\u2022");
  EXPECT_EQ(w.get<eui::ImageNode>(w.part<PasswordEyeIcon>(p)).image, w.world().resource<PasswordEyeIcons>()->eye);
}

TEST(Buttons, HoverColoursFollowTheInteractionState) {
  WidgetApp w;
  eui::Node node;
  node.position = eui::PositionType::Absolute;
  node.inset.left = eui::Val::px(100);
  node.inset.top = eui::Val::px(100);
  node.width = eui::Val::px(100);
  node.height = eui::Val::px(40);
  Entity primary = w.world().spawn(node, PrimaryButton{}, eui::Interaction{}, eui::BackgroundColor{w.theme().accent});
  // Only the left edge changes: the link spans 300 to 400 and the primary button 100 to 200, so x
  // = 350 and x = 150 each hit just one of them.
  node.inset.left = eui::Val::px(300);
  // The link's underline is its border colour, transparent until the pointer is over it.
  Entity link = w.world().spawn(node, TextLinkButton{}, eui::Interaction{}, eui::BorderColor{Color::transparent()});
  w.frame();
  struct Step {
    const char* what;
    std::function<void()> act;
    Color background;
    Color underline;
  };
  const UiTheme& t = w.theme();
  // The steps build on each other: each starts from the pointer position and button state the one
  // before left. Going straight from one button to the other checks that the first loses its hover
  // colour in the same frame as the second gains its own.
  const Step steps[] = {
      {"hover primary", [&] { w.move(150, 120); }, t.accent_hover, Color::transparent()},
      {"press and hold", [&] { w.button(true); }, t.accent_hover, Color::transparent()},
      {"release over it", [&] { w.button(false); }, t.accent_hover, Color::transparent()},
      {"move to the link", [&] { w.move(350, 120); }, t.accent, t.accent},
      {"move off", [&] { w.move(700, 300); }, t.accent, Color::transparent()},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    w.frame();
    EXPECT_EQ(w.get<eui::BackgroundColor>(primary).color, s.background);
    EXPECT_EQ(w.get<eui::BorderColor>(link).color, s.underline);
  }
}

TEST(Checkbox, PressesToggleAndHoverDoesNothing) {
  WidgetApp w;
  Entity box = w.checkbox(100, 100);
  w.frame();
  Entity square = w.part<CheckboxBox>(box);
  Entity icon = w.part<CheckboxIcon>(box);
  w.move(108, 108);
  w.frame();
  EXPECT_FALSE(w.get<CheckboxState>(box).checked);
  EXPECT_EQ(w.get<eui::Node>(icon).visibility, eui::Visibility::Hidden);

  // The toggle happens on the press. Neither the second held frame nor the release further down
  // may flip it back.
  w.button(true);
  w.frame();
  w.frame();  // held: no repeat
  EXPECT_TRUE(w.get<CheckboxState>(box).checked);
  EXPECT_EQ(w.get<eui::BackgroundColor>(square).color, w.theme().accent);
  EXPECT_EQ(w.get<eui::BorderColor>(square).color, w.theme().accent);
  EXPECT_EQ(w.get<eui::Node>(icon).visibility, eui::Visibility::Inherited);
  w.button(false);
  w.frame();
  EXPECT_TRUE(w.get<CheckboxState>(box).checked);

  // A full second press unchecks the box and must restore all three visuals: fill, border and
  // tick.
  w.click(108, 108);
  EXPECT_FALSE(w.get<CheckboxState>(box).checked);
  EXPECT_EQ(w.get<eui::BackgroundColor>(square).color, Color::transparent());
  EXPECT_EQ(w.get<eui::BorderColor>(square).color, w.theme().border);
  EXPECT_EQ(w.get<eui::Node>(icon).visibility, eui::Visibility::Hidden);
}

class CountingDown : public ::testing::Test {
 protected:
  WidgetApp w;
  Entity start(float secs) {
    // The text starts empty, so a test can tell a countdown whose text was never written from one
    // showing "00:00".
    Entity e = w.world().spawn(eui::Node{}, eui::Text::plain("", w.theme().font_regular, 16.0f, w.theme().text),
                               CountdownTimer{secs, false}, CountdownText{});
    return e;
  }
  std::string shown(Entity e) { return std::string(w.get<eui::Text>(e).spans[0].text.view()); }
  float left(Entity e) { return w.get<CountdownTimer>(e).remaining_secs; }
};

TEST_F(CountingDown, NinetySecondsInMinutesAndSeconds) {
  Entity c = start(90.0f);
  w.frame(0.02);
  EXPECT_EQ(shown(c), "01:30");
  float before = left(c);
  // Seconds are rounded up, so 89.98 still reads 01:30 and the text changes only once 89.0 is
  // reached. The loop keeps the last value shown as 01:30, which pins the change to a single 0.02
  // s frame.
  while (shown(c) == "01:30") {
    before = left(c);
    w.frame(0.02);
  }
  EXPECT_GT(before, 89.0f);
  EXPECT_LE(left(c), 89.0f);
  EXPECT_EQ(shown(c), "01:29");
}

TEST_F(CountingDown, RunsOutAndStays) {
  Entity c = start(0.2f);
  w.frame(0.1);
  EXPECT_EQ(shown(c), "00:01");
  // The 0.15 s frame is longer than the 0.1 s left, so the count must stop at zero and not go
  // negative.
  w.frame(0.15);
  EXPECT_EQ(shown(c), "00:00");
  EXPECT_EQ(left(c), 0.0f);
  // The change tick shows whether the text component was written to, even with an equal string. A
  // finished countdown must leave it alone, so the tick has to stay the same over three more
  // frames.
  const auto tick = w.world().storage<eui::Text>().changed_tick(w.world().storage<eui::Text>().position(c.index));
  for (int i = 0; i < 3; ++i) w.frame(0.1);
  EXPECT_EQ(w.world().storage<eui::Text>().changed_tick(w.world().storage<eui::Text>().position(c.index)), tick);
}

TEST_F(CountingDown, LongAndStoppedCounts) {
  Entity longer = start(6000.0f);
  Entity stopped = start(30.0f);
  w.world().get_mut<CountdownTimer>(stopped)->stopped = true;
  w.frame(0.5);
  // 5999.5 s rounds up to 6000, and minutes grow to three digits instead of rolling over into
  // hours.
  EXPECT_EQ(shown(longer), "100:00");
  EXPECT_EQ(left(stopped), 30.0f);
  // A stopped count is neither reduced nor formatted, so its text is still the empty string it was
  // spawned with.
  EXPECT_EQ(shown(stopped), "");
}

class Toasts : public ::testing::Test {
 protected:
  WidgetApp w{800, 400};
  // Only adds to the queue; the toast entity appears when the next frame takes the entries out.
  void queue(const char* message, float secs, NotificationType kind) {
    w.world().resource_mut<NotificationQueue>()->entries.push_back({message, secs, kind});
  }
  // If no Notification storage is found there are no toasts, and the entities needn't be walked.
  std::vector<Entity> shown() { return w.world().find_storage<Notification>() ? collect() : std::vector<Entity>{}; }
  // Keeps the order in which the world lists its entities. The batch test relies on this to find
  // toasts in the order they were queued.
  std::vector<Entity> collect() {
    std::vector<Entity> out;
    for (Entity e : w.world().entities())
      if (w.world().has<Notification>(e)) out.push_back(e);
    return out;
  }
  // A toast is an outer node whose first child is the visible box, and the box's first child holds
  // the message text.
  Entity box(Entity toast) { return w.world().children(toast)[0]; }
  std::string message(Entity toast) {
    return std::string(w.get<eui::Text>(w.world().children(box(toast))[0]).spans[0].text.view());
  }
};

TEST_F(Toasts, ErrorToastIsCentredForItsDuration) {
  queue("Server unreachable", 5.0f, NotificationType::Error);
  w.frame();
  w.frame();
  auto toasts = shown();
  ASSERT_EQ(toasts.size(), 1u);
  Entity b = box(toasts[0]);
  EXPECT_EQ(w.get<eui::BorderColor>(b).color, w.theme().error);
  EXPECT_EQ(w.get<eui::BackgroundColor>(b).color, Color::rgba(0.35f, 0.15f, 0.15f, 0.95f));
  const auto& cn = w.get<eui::ComputedNode>(b);
  EXPECT_FLOAT_EQ(cn.centre_x, 400.0f);
  EXPECT_FLOAT_EQ(cn.centre_y, 200.0f);
  EXPECT_FLOAT_EQ(cn.width, 300.0f) << "a short message still gets the minimum width";
  EXPECT_TRUE(w.world().resource<NotificationQueue>()->entries.empty());
  // With the 1/60 s frame before it this makes about 4.82 s, still under 5. The next 0.2 s brings
  // it to about 5.02 and removes the toast.
  w.frame(4.8);
  EXPECT_EQ(shown().size(), 1u);
  w.frame(0.2);
  EXPECT_TRUE(shown().empty());
}

TEST_F(Toasts, LaterBatchReplacesAndOneBatchOverlaps) {
  queue("first", 5.0f, NotificationType::Info);
  w.frame();
  // These two are queued before the same frame and so form one batch: together they replace
  // "first" but not each other.
  queue("second", 5.0f, NotificationType::Success);
  queue("third", 1.0f, NotificationType::Error);
  w.frame();
  auto toasts = shown();
  ASSERT_EQ(toasts.size(), 2u);
  EXPECT_EQ(message(toasts[0]), "second");
  EXPECT_EQ(message(toasts[1]), "third");
  EXPECT_EQ(w.get<eui::BorderColor>(box(toasts[0])).color, w.theme().success);
  // Each toast keeps its own time, so only the one-second "third" goes.
  w.frame(1.0);
  toasts = shown();
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(message(toasts[0]), "second");
}

TEST_F(Toasts, LongMessageWrapsWithinTheMaximumWidth) {
  queue("A message long enough that it cannot stay on a single line inside the toast box at all", 5.0f,
        NotificationType::Info);
  w.frame();
  w.frame();
  Entity b = box(shown()[0]);
  // The width stops at exactly 500 px, so the text has to wrap and the box grows in height
  // instead.
  EXPECT_FLOAT_EQ(w.get<eui::ComputedNode>(b).width, 500.0f);
  EXPECT_GT(w.get<eui::ComputedNode>(b).height, 40.0f + 2 * 16.0f * 1.2f) << "two lines or more";
}

TEST_F(Toasts, ZeroDurationIsDrawnOnce) {
  queue("blink", 0.0f, NotificationType::Info);
  // A toast isn't expired in the frame that creates it, so even a zero duration is visible for one
  // frame and gone in the next.
  w.frame();
  EXPECT_EQ(shown().size(), 1u);
  w.frame();
  EXPECT_TRUE(shown().empty());
}

}  // namespace
}  // namespace orvix::launcher::ui::widgets
