// A dialog root takes the pointer and the keyboard from everything below it.
#include "src/ui/screen/modal_root.hpp"

#include <gtest/gtest.h>

#include "src/ui/screen/components.hpp"
#include "src/ui/widgets/components.hpp"
#include "widgets/widgets_app.hpp"

namespace orvix::launcher::ui::screen {
namespace {

using engine::Entity;
using widgets::testing::WidgetApp;
namespace eui = engine::ui;

// A window with three things a dialog must silence: a text field with input focus, a plain button,
// and a button with keyboard focus and its outline.
struct Under {
  WidgetApp w{1280, 720};
  Entity field;
  Entity button;
  Entity focused_button;

  Under() {
    field = w.field(100, 100, 291, 48);
    button = box(500, 100, 200, 50);
    focused_button = box(800, 100, 200, 50);
    w.frame();
    // The field covers x 100 to 391 and y 100 to 148, so this click lands inside and focuses it.
    // The frame before is needed to give it a layout to hit.
    w.click(200, 124);
    w.world().insert(focused_button, KeyboardFocus{});
    w.world().insert(focused_button, keyboard_focus_outline(w.theme()));
    w.frame();
  }
  Entity box(float x, float y, float width, float height) {
    eui::Node node;
    node.position = eui::PositionType::Absolute;
    node.inset.left = eui::Val::px(x);
    node.inset.top = eui::Val::px(y);
    node.width = eui::Val::px(width);
    node.height = eui::Val::px(height);
    return w.world().spawn(node, eui::Interaction{}, widgets::UiButton{});
  }
  // The root exists once the commands are applied, and the frame after lets the systems react to
  // it. PenaltyModal is simply the marker the first test queries for.
  void open(int z) {
    engine::Commands commands(w.world());
    spawn_modal_root(commands, w.theme(), z).insert(PenaltyModal{});
    commands.apply();
    w.frame();
  }
};

TEST(ModalRoot, IsTheDimmedFullWindowRootOfTheDialog) {
  Under u;
  u.open(110);
  auto roots = engine::Query<const PenaltyModal, const eui::ComputedNode, const eui::ZIndex, const eui::FocusPolicy,
                             const eui::BackgroundColor>(u.w.world(), 0);
  // Without this the loop below would pass without checking anything when no root was found.
  ASSERT_EQ(roots.entities().size(), 1U);
  for (auto [e, marker, computed, z, policy, background] : roots) {
    EXPECT_FLOAT_EQ(computed.width, 1280.0F);
    EXPECT_FLOAT_EQ(computed.height, 720.0F);
    EXPECT_EQ(z.value, 110);
    EXPECT_EQ(policy.kind, eui::FocusPolicy::Block);
    EXPECT_EQ(background.color, ui::widgets::Color::rgba(0, 0, 0, 0.72F));
    EXPECT_FALSE(u.w.world().parent(e).has_value());
  }
}

TEST(ModalRoot, NothingUnderItHoversPressesOrTakesKeys) {
  Under u;
  ASSERT_TRUE(u.w.world().has<widgets::InputFocused>(u.field));
  // Shows that typing reaches the field before the dialog opens, so the unchanged "ab" later is
  // the dialog's doing.
  u.w.type("ab");
  u.w.frame();
  ASSERT_EQ(u.w.text(u.field), "ab");

  u.open(100);
  EXPECT_FALSE(u.w.world().has<widgets::InputFocused>(u.field));
  EXPECT_EQ(u.w.get<eui::BorderColor>(u.field).color, u.w.theme().border);
  EXPECT_FALSE(u.w.world().has<KeyboardFocus>(u.focused_button));
  EXPECT_FALSE(u.w.world().has<eui::Outline>(u.focused_button));

  struct Step {
    const char* what;
    std::function<void()> act;
  };
  // Press and release are separate steps so the held state gets its own check. The point (600,
  // 125) lies in the button, which covers x 500 to 700 and y 100 to 150.
  const Step steps[] = {
      {"hover the button", [&] { u.w.move(600, 125); }},
      {"press the button", [&] { u.w.button(true); }},
      {"release", [&] { u.w.button(false); }},
      {"click the field", [&] { u.w.click(200, 124); }},
      {"type", [&] { u.w.type("cd"); }},
  };
  // The conditions are checked after every step, so a brief hover or focus cannot hide behind a
  // later one that undoes it.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    u.w.frame();
    EXPECT_EQ(u.w.get<eui::Interaction>(u.button).state, eui::Interaction::None);
    EXPECT_EQ(u.w.get<eui::Interaction>(u.field).state, eui::Interaction::None);
    EXPECT_FALSE(u.w.world().has<widgets::InputFocused>(u.field));
    EXPECT_EQ(u.w.text(u.field), "ab");
  }
}

}  // namespace
}  // namespace orvix::launcher::ui::screen
