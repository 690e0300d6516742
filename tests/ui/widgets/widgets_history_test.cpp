// The undo history's recording and merging rules, driven with explicit times.
#include <gtest/gtest.h>

#include "src/ui/widgets/input_history.hpp"
#include "src/ui/widgets/text_editing.hpp"

namespace orvix::launcher::ui::widgets {
namespace {

/// A field with its history, edited through the editing rules and recorded at given times.
struct Edited {
  TextInput input;
  InputHistory history = InputHistory::of(input);

  void key(const EditKey& k, double now, bool command = false) {
    apply_key(input, k, command, nullptr);
    history.record(input, now);
  }
  void type(const char* text, double now) { key(EditKey::character(text), now); }
  std::string text() const { return std::string(input.text.view()); }
};

TEST(InputHistory, FastRunIsOneStep) {
  Edited f;
  f.type("a", 0.1);
  f.type("b", 0.9);
  f.type("c", 1.9);  // 1.0 s after b: still merged, the window runs from the previous key
  EXPECT_EQ(f.history.undo_stack.size(), 1u);
  ASSERT_TRUE(f.history.undo(f.input));
  EXPECT_EQ(f.text(), "");
  EXPECT_EQ(f.input.caret, 0u);
  EXPECT_FALSE(f.history.undo(f.input));
}

TEST(InputHistory, PauseStartsNewStep) {
  Edited f;
  f.type("a", 1.0);
  f.type("b", 3.0);
  ASSERT_TRUE(f.history.undo(f.input));
  EXPECT_EQ(f.text(), "a");
  EXPECT_EQ(f.input.caret, 1u);
  ASSERT_TRUE(f.history.undo(f.input));
  EXPECT_EQ(f.text(), "");
}

TEST(InputHistory, JustOverTheWindowSplits) {
  Edited f;
  f.type("a", 1.0);
  f.type("b", 2.0000001);
  EXPECT_EQ(f.history.undo_stack.size(), 2u);
}

TEST(InputHistory, DeletionsAreStepsEach) {
  Edited f;
  f.input.text.assign("abc");
  f.input.caret = 3;
  f.history = InputHistory::of(f.input);
  for (double t : {0.1, 0.2, 0.3}) f.key(EditKey::of(EditKey::Named::Backspace), t);
  EXPECT_EQ(f.history.undo_stack.size(), 3u);
  f.history.undo(f.input);
  EXPECT_EQ(f.text(), "a");
}

TEST(InputHistory, CaretMoveDecidesSnapshotCaret) {
  Edited f;
  f.input.text.assign("abc");
  f.input.caret = 3;
  f.history = InputHistory::of(f.input);
  f.key(EditKey::of(EditKey::Named::Home), 5.0);
  EXPECT_TRUE(f.history.undo_stack.empty());
  f.type("x", 5.1);
  ASSERT_TRUE(f.history.undo(f.input));
  EXPECT_EQ(f.text(), "abc");
  EXPECT_EQ(f.input.caret, 0u);
}

TEST(InputHistory, UndoDoesNotRecordAndBreaksTheRun) {
  Edited f;
  f.type("a", 0.1);
  f.type("b", 5.0);
  f.history.undo(f.input);
  f.history.record(f.input, 5.1);  // the same frame's recording sees nothing new
  EXPECT_EQ(f.history.undo_stack.size(), 1u);
  f.type("c", 5.2);  // starts a new step even though it is quick
  EXPECT_EQ(f.history.undo_stack.size(), 2u);
  f.history.undo(f.input);
  EXPECT_EQ(f.text(), "a");
}

TEST(InputHistory, GrowthByOneCharacterJoinsWhateverMadeIt) {
  TextInput in;
  in.text.assign("a");
  in.caret = 1;
  InputHistory h = InputHistory::of(in);
  in.text.assign("ab");
  h.record(in, 0.1);
  in.text.assign("abc");  // one more character, as a one-character paste makes
  h.record(in, 0.2);
  EXPECT_EQ(h.undo_stack.size(), 1u);
  in.text.assign("abcde");  // two at once
  h.record(in, 0.3);
  EXPECT_EQ(h.undo_stack.size(), 2u);
  // A paste replacing a one-character selection with two characters also grows by one.
  in.text.assign("abcdxy");
  h.record(in, 0.4);
  in.text.assign("abcdxyz");
  h.record(in, 0.5);
  EXPECT_EQ(h.undo_stack.size(), 3u);
}

TEST(InputHistory, KeepsAtMostAHundredSteps) {
  TextInput in;
  InputHistory h = InputHistory::of(in);
  for (int i = 1; i <= 101; ++i) {
    in.text.assign(std::string(static_cast<std::size_t>(i), 'x'));
    in.caret = static_cast<std::size_t>(i);
    h.record(in, 10.0 * i);
  }
  EXPECT_EQ(h.undo_stack.size(), k_undo_limit);
  int undone = 0;
  while (h.undo(in)) ++undone;
  EXPECT_EQ(undone, 100);
  EXPECT_EQ(in.text.view(), "x");  // the empty start was dropped
}

TEST(InputHistory, RestoredCaretIsClamped) {
  TextInput in;
  in.text.assign("ab");
  in.caret = 9;
  InputHistory h = InputHistory::of(in);
  in.text.assign("");
  in.caret = 0;
  h.record(in, 1.0);
  ASSERT_TRUE(h.undo(in));
  EXPECT_EQ(in.text.view(), "ab");
  EXPECT_EQ(in.caret, 2u);
  EXPECT_FALSE(in.selection_anchor);
}

}  // namespace
}  // namespace orvix::launcher::ui::widgets
