// Text fields in a headless app: focus and caret placement by press, double press, scrolling,
// the part nodes, the blink, the pointer shape, keyboard editing, the clipboard and undo.
#include <gtest/gtest.h>

#include "orvix/engine/ui/plugin.hpp"
#include "src/ui/widgets/components.hpp"
#include "src/ui/widgets/input_history.hpp"
#include "src/ui/widgets/input_systems.hpp"
#include "widgets_app.hpp"

namespace orvix::launcher::ui::widgets {
namespace {

using engine::Entity;
using engine::platform::CursorIcon;
using testing::WidgetApp;
namespace eui = engine::ui;

constexpr int k_left = 100;  // the field's left edge
constexpr int k_mid_y = 70;  // a point inside it vertically

class Field : public ::testing::Test {
 protected:
  WidgetApp w;
  Entity f = w.field(static_cast<float>(k_left), 50, 291, 40);

  void SetUp() override { w.frame(); }
  void fill(const std::string& s) {
    w.input(f).text.assign(s);
    w.input(f).caret = 0;
  }
  bool focused(Entity e) { return w.world().has<InputFocused>(e); }
};

TEST_F(Field, BuildersLayTheRowAndTheEyeInsideTheField) {
  Entity p = w.field(k_left, 150, 291, 40, InputKind::Password);
  w.frame();
  w.frame();
  // Edges in px of the field's padding box (inside its 1 px border): 101 to 390.
  const auto edges = [&](Entity e) {
    const auto& cn = w.get<eui::ComputedNode>(e);
    return std::pair{cn.centre_x - cn.width / 2, cn.centre_x + cn.width / 2};
  };
  EXPECT_EQ(edges(w.part<InputInner>(f)), (std::pair{117.0f, 374.0f}));
  EXPECT_EQ(edges(w.part<InputInner>(p)), (std::pair{117.0f, 338.0f}));
  EXPECT_EQ(edges(w.part<PasswordEyeButton>(p)), (std::pair{350.0f, 386.0f}));
  EXPECT_FLOAT_EQ(w.get<eui::ComputedNode>(w.part<PasswordEyeButton>(p)).height, 38.0f);
  // Only the placeholder and the caret's reserved 2 px take room at first.
  EXPECT_FLOAT_EQ(w.get<eui::ComputedNode>(w.part<InputCursorBar>(f)).width, 2.0f);
  EXPECT_FALSE(w.get<eui::ComputedNode>(w.part<InputTextBefore>(f)).visible);
  EXPECT_FALSE(w.get<eui::ComputedNode>(w.part<InputTextAfter>(f)).visible);
  EXPECT_GT(w.get<eui::ComputedNode>(w.part<InputTextDisplay>(f)).width, 0.0f);
}

TEST_F(Field, PressFocusesAndPlacesTheCaretUnderThePointer) {
  fill("abcdefghij");
  struct Case {
    int x;
    std::size_t caret;
  };
  // x - 100 - 16 = 4 gives 4 / 8.8 = 0.45, column 0; 5 gives 0.57, column 1.
  const Case cases[] = {{k_left + 16 + 4, 0}, {k_left + 16 + 5, 1}, {k_left + 3, 0}, {k_left + 16 + 22, 3}, {k_left + 290, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    w.click(c.x, k_mid_y, 2.0);  // far apart: never a double press
    EXPECT_TRUE(focused(f));
    EXPECT_EQ(w.get<TextInput>(f).caret, c.caret);
    EXPECT_FALSE(w.get<TextInput>(f).selection_anchor);
    EXPECT_EQ(w.get<eui::BorderColor>(f).color, w.theme().border_focus);
  }
}

// A field that moved while its drawing waits is pressed where the window shows it, and the
// caret goes under the pointer there: the column counts from the field as shown.
TEST(FieldAsShown, PressPlacesTheCaretByTheFieldOnScreenWhileANewerLayoutWaits) {
  WidgetApp w(800, 400, testing::add_slow_frames);
  const Entity f = w.field(static_cast<float>(k_left), 50, 291, 40);
  w.frame();
  w.input(f).text.assign("abcdefghij");
  w.frame();
  const auto deferred = w.world().resource<eui::UiStats>()->deferred_draws;
  w.slow_frames(true);
  w.world().get_mut<eui::Node>(f)->inset.left = eui::Val::px(k_left - 40);
  w.frame();
  ASSERT_EQ(w.world().resource<eui::UiStats>()->deferred_draws, deferred + 1) << "the move waits for its drawing";
  w.click(k_left + 16 + 22, k_mid_y, 2.0);  // 22 / 8.8 = 2.5: column 3 of the field as shown
  EXPECT_TRUE(w.world().has<InputFocused>(f));
  EXPECT_EQ(w.get<TextInput>(f).caret, 3u);

  // Drawn where it went, the same point is 40 px further into it.
  w.slow_frames(false);
  w.frame();
  w.click(k_left + 16 + 22, k_mid_y, 2.0);
  EXPECT_EQ(w.get<TextInput>(f).caret, 7u);
}

TEST_F(Field, PressOnAScrolledFieldCountsFromTheFirstVisibleCharacter) {
  fill(std::string(50, 'x'));
  w.click(k_left + 200, k_mid_y);
  w.input(f).caret = 40;
  w.frame();
  ASSERT_EQ(w.get<TextInput>(f).scroll_offset, 8u);
  w.click(k_left + 16 + 18, k_mid_y, 2.0);  // 18 / 8.8 = 2.05: column 2
  EXPECT_EQ(w.get<TextInput>(f).caret, 10u);
}

TEST_F(Field, PressWithThePointerOutsideGoesToTheEnd) {
  fill("abc");
  w.leave_window();
  w.frame();
  // Systems may press a node themselves; with no pointer in the window the caret goes last.
  w.world().get_mut<eui::Interaction>(f)->state = eui::Interaction::Pressed;
  w.frame();
  EXPECT_TRUE(focused(f));
  EXPECT_EQ(w.get<TextInput>(f).caret, 3u);
}

TEST_F(Field, DoublePressSelectsAllWithinHalfASecond) {
  fill("hello");
  struct Case {
    const char* name;
    double gap;
    bool selects;
  };
  const Case cases[] = {{"0.5 s", 0.5, true}, {"0.51 s", 0.51, false}, {"0.1 s", 0.1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    w.click(k_left + 20, k_mid_y, 3.0);
    // The second press comes `gap` after the first (the release frame takes 1/60 s of it).
    w.move(k_left + 20, k_mid_y);
    w.button(true);
    w.frame(c.gap - 1.0 / 60.0);
    w.button(false);
    w.frame();
    const auto& in = w.get<TextInput>(f);
    EXPECT_EQ(in.selection_anchor.has_value(), c.selects);
    EXPECT_EQ(in.caret, c.selects ? 5u : 0u);
  }
  // A third quick press only places the caret.
  w.click(k_left + 20, k_mid_y, 0.1);
  EXPECT_FALSE(w.get<TextInput>(f).selection_anchor);
}

TEST_F(Field, DoublePressOnAnEmptyFieldSelectsNothing) {
  w.click(k_left + 20, k_mid_y, 2.0);
  w.click(k_left + 20, k_mid_y, 0.1);
  EXPECT_EQ(w.get<TextInput>(f).caret, 0u);
  EXPECT_FALSE(w.get<TextInput>(f).selection_anchor);
}

TEST_F(Field, PressesOnTwoFieldsNeverSelectAll) {
  Entity g = w.field(k_left, 150, 291, 40);
  fill("abc");
  w.input(g).text.assign("xyz");
  w.frame();
  w.click(k_left + 20, k_mid_y, 2.0);
  w.click(k_left + 20, 170, 0.1);
  EXPECT_TRUE(focused(g));
  EXPECT_FALSE(focused(f));
  EXPECT_EQ(w.get<eui::BorderColor>(f).color, w.theme().border);
  EXPECT_FALSE(w.get<TextInput>(g).selection_anchor);
}

TEST_F(Field, ScrollKeepsTheCaretVisible) {
  Entity p = w.field(k_left, 150, 291, 40, InputKind::Password);
  for (Entity e : {f, p}) {
    w.input(e).text.assign(std::string(50, 'x'));
    w.input(e).caret = 40;
    w.world().insert(e, InputFocused{});
  }
  w.frame();
  w.frame();  // the new field is laid out at the end of its first frame
  EXPECT_EQ(w.get<TextInput>(f).scroll_offset, 8u);   // 33 visible
  EXPECT_EQ(w.get<TextInput>(p).scroll_offset, 13u);  // 28 visible
  EXPECT_EQ(w.shown<InputTextBefore>(f), std::string(32, 'x'));
  w.world().remove<InputFocused>(f);
  w.frame();
  EXPECT_EQ(w.get<TextInput>(f).scroll_offset, 0u);
}

TEST_F(Field, NarrowFieldShowsOneCharacter) {
  Entity n = w.field(k_left, 150, 6, 40);
  w.input(n).text.assign("abc");
  w.input(n).caret = 3;
  w.world().insert(n, InputFocused{});
  w.frame();
  w.frame();
  EXPECT_EQ(w.get<TextInput>(n).scroll_offset, 3u) << "one visible character: the caret's own cell";
}

TEST_F(Field, PartsFollowFocusSelectionAndMasking) {
  EXPECT_EQ(w.shown<InputTextDisplay>(f), "Type");
  EXPECT_EQ(w.world().get<eui::Text>(w.part<InputTextDisplay>(f))->spans[0].color, w.theme().text_muted);
  EXPECT_EQ(w.display<InputTextBefore>(f), eui::Display::None);
  EXPECT_EQ(w.get<eui::Node>(w.part<InputCursorBar>(f)).visibility, eui::Visibility::Hidden);

  // Focused and empty: no placeholder, the caret at the row's left.
  w.world().insert(f, InputFocused{});
  w.frame();
  EXPECT_EQ(w.display<InputTextDisplay>(f), eui::Display::None);
  EXPECT_EQ(w.get<eui::Node>(w.part<InputCursorBar>(f)).visibility, eui::Visibility::Inherited);
  EXPECT_EQ(w.shown<InputTextBefore>(f), "");

  // Select all over five characters.
  w.input(f).text.assign("hello");
  w.input(f).caret = 5;
  w.input(f).selection_anchor = 0;
  w.frame();
  EXPECT_EQ(w.shown<InputTextBefore>(f), "");
  EXPECT_EQ(w.shown<InputTextSelected>(f), "hello");
  EXPECT_EQ(w.display<InputTextSelected>(f), eui::Display::Flex);
  EXPECT_EQ(w.get<eui::Node>(w.part<InputCursorBar>(f)).visibility, eui::Visibility::Hidden);
  EXPECT_EQ(w.shown<InputTextAfter>(f), "");

  // A password: bullets unfocused and focused; revealed, the characters, held as secret text.
  Entity p = w.field(k_left, 150, 291, 40, InputKind::Password);
  w.input(p).text.assign("abc");
  w.frame();
  EXPECT_EQ(w.shown<InputTextDisplay>(p), "\u2022\u2022\u2022");
  w.world().insert(p, InputFocused{});
  w.input(p).caret = 1;
  w.frame();
  EXPECT_EQ(w.shown<InputTextBefore>(p), "\u2022");
  EXPECT_EQ(w.shown<InputTextAfter>(p), "\u2022\u2022");
  w.world().get_mut<PasswordReveal>(p)->revealed = true;
  w.frame();
  EXPECT_EQ(w.shown<InputTextBefore>(p), "a");
  EXPECT_TRUE(w.world().get<eui::Text>(w.part<InputTextAfter>(p))->is_secret());
  // Losing focus leaves no copy of the revealed text in the hidden parts.
  w.world().remove<InputFocused>(p);
  w.frame();
  EXPECT_EQ(w.shown<InputTextBefore>(p), "");
  EXPECT_EQ(w.shown<InputTextAfter>(p), "");
}

TEST_F(Field, MultiLineFieldDrawsFromItsFirstCharacter) {
  w.input(f).multiline = true;
  w.input(f).text.assign("ab\ncd");
  w.input(f).caret = 5;
  w.input(f).scroll_offset = 3;
  w.world().insert(f, InputFocused{});
  w.frame();
  EXPECT_EQ(w.shown<InputTextBefore>(f), "ab\ncd");
}

TEST_F(Field, CaretBlinksAndKeysRestartTheBlink) {
  const auto visible = [&] { return w.world().resource<CursorBlinkState>()->visible; };
  const auto bar = [&] { return w.get<eui::Node>(w.part<InputCursorBar>(f)).visibility; };
  // Keys without focus leave the blink alone.
  w.tap(SDLK_LEFT);
  w.frame(0.3);
  w.frame(0.3);  // 0.6 s: past one period
  EXPECT_FALSE(visible());

  w.world().insert(f, InputFocused{});
  w.frame(0.5);  // 1.1 s: second period ends at 1.06
  EXPECT_TRUE(visible());
  EXPECT_EQ(bar(), eui::Visibility::Inherited);
  w.frame(0.5);  // 1.6 s: third period ends at 1.59
  EXPECT_FALSE(visible());
  EXPECT_EQ(bar(), eui::Visibility::Hidden);
  w.type("a");
  w.frame(0.01);
  EXPECT_TRUE(visible());
  EXPECT_EQ(bar(), eui::Visibility::Inherited);
  w.frame(0.52);  // just inside the restarted period
  EXPECT_TRUE(visible());
  w.frame(0.01);
  EXPECT_FALSE(visible());
}

TEST_F(Field, PointerShapeFollowsWhatLiesBelow) {
  Entity p = w.field(k_left, 150, 291, 40, InputKind::Password);
  Entity button = w.world().spawn(testing::eui::Node{}, eui::Interaction{});
  {
    auto node = w.world().get_mut<eui::Node>(button);
    node->position = eui::PositionType::Absolute;
    node->inset.left = eui::Val::px(500);
    node->inset.top = eui::Val::px(50);
    node->width = eui::Val::px(100);
    node->height = eui::Val::px(40);
  }
  w.frame();
  struct Case {
    const char* name;
    int x, y;
    CursorIcon icon;
  };
  const Case cases[] = {
      {"over a field", k_left + 50, k_mid_y, CursorIcon::TextBeam},
      {"over the eye inside a field", k_left + 291 - 20, 170, CursorIcon::PointingHand},
      {"over a button", 550, 70, CursorIcon::PointingHand},
      {"over nothing", 700, 300, CursorIcon::Arrow},
  };
  (void)p;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    w.move(c.x, c.y);
    w.frame();
    w.frame();
    EXPECT_EQ(w.backend->cursor(), c.icon);
  }
}

/// Stands in for a scrollbar drag: raises the flag in every update while `active` is set.
bool g_drag_active = false;
void fake_drag(engine::SystemContext& ctx) {
  if (g_drag_active) ctx.resource_mut<AnyScrollbarDragging>()->dragging = true;
}

TEST(WidgetsCursor, DragKeepsThePointingHandOffTheThumb) {
  WidgetApp w(800, 400, [](engine::App& app) { app.add_systems(engine::stage::Update, ORVIX_SYSTEM(fake_drag)); });
  w.move(700, 300);
  w.frame();
  EXPECT_EQ(w.backend->cursor(), CursorIcon::Arrow);
  g_drag_active = true;
  w.frame();
  EXPECT_EQ(w.backend->cursor(), CursorIcon::PointingHand);
  EXPECT_TRUE(w.world().resource<AnyScrollbarDragging>()->dragging);
  g_drag_active = false;
  w.frame();
  EXPECT_EQ(w.backend->cursor(), CursorIcon::Arrow);
  EXPECT_FALSE(w.world().resource<AnyScrollbarDragging>()->dragging);
}

}  // namespace
}  // namespace orvix::launcher::ui::widgets
