// Character indexing, keyboard editing and the visible-window arithmetic of text fields.
#include <gtest/gtest.h>

#include "orvix/engine/platform/headless_backend.hpp"
#include "src/ui/widgets/text_chars.hpp"
#include "src/ui/widgets/text_editing.hpp"
#include "src/ui/widgets/text_geometry.hpp"

namespace orvix::launcher::ui::widgets {
namespace {

using Named = EditKey::Named;

// Ranges are half-open and count characters, not bytes. In the first row a is 0, é 1, x 2, 日 3 and
// b 4, so 1..4 takes out six bytes and leaves "ab". An end beyond the text is cut to its length,
// while a start at or beyond the end removes nothing.
TEST(TextChars, RemoveCharRangeCountsCharacters) {
  struct Case {
    const char* text;
    std::size_t start, end;
    const char* expected;
  };
  // "aé…日b": é takes two bytes, 日 three.
  const Case cases[] = {
      {"a\xC3\xA9x\xE6\x97\xA5" "b", 1, 4, "ab"},
      {"abc", 1, 1, "abc"},
      {"abc", 3, 5, "abc"},
      {"abc", 7, 9, "abc"},
      {"abc", 1, 99, "a"},
      {"abc", 2, 1, "abc"},  // a start after the end removes nothing
      {"", 0, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.start) + ".." + std::to_string(c.end));
    SecretString s(c.text);
    remove_char_range(s, c.start, c.end);
    EXPECT_EQ(s.view(), c.expected);
  }
}

// é fills bytes 0 and 1, 日 bytes 2 to 4 and z byte 5. An offset for the index one past the last
// character is the byte size, 6, so it can serve as an insertion point at the end.
TEST(TextChars, SlicesAndOffsets) {
  std::string_view t = "\xC3\xA9\xE6\x97\xA5z";  // é日z
  EXPECT_EQ(char_count(t), 3u);
  EXPECT_EQ(byte_offset(t, 1), 2u);
  EXPECT_EQ(byte_offset(t, 2), 5u);
  EXPECT_EQ(byte_offset(t, 3), 6u);
  EXPECT_EQ(char_slice(t, 1, 2), "\xE6\x97\xA5");
  // A reversed range gives an empty slice, and an end past the text is clamped, matching
  // remove_char_range.
  EXPECT_EQ(char_slice(t, 2, 1), "");
  EXPECT_EQ(char_slice(t, 1, 50), "\xE6\x97\xA5z");
}

// Starting state of a text field, written as a short brace list in the tables. The rows fill it by
// position, so reordering the members would change what they mean. Caret and anchor are character
// indexes: {"abc", 3, 0} selects the whole text with the caret at its end, and no anchor means no
// selection.
struct Field {
  const char* text = "";
  std::size_t caret = 0;
  std::optional<std::size_t> anchor;
  InputKind kind = InputKind::Text;
  std::size_t max_len = 256;
  bool multiline = false;

  // Builds a new TextInput on each call, so edits made by one case can't reach the next.
  TextInput make() const {
    TextInput in;
    in.text.assign(text);
    in.caret = caret;
    in.selection_anchor = anchor;
    in.kind = kind;
    in.max_len = max_len;
    in.multiline = multiline;
    return in;
  }
};

// One key press: the field before it, then the text, caret and anchor expected after it.
struct KeyCase {
  const char* name;
  Field before;
  EditKey key;
  bool command;
  const char* text;
  std::size_t caret;
  std::optional<std::size_t> anchor;
  // Modified does not promise that the text differs. Left at 0 and a character refused by a full
  // field report it too, while Enter in a single-line field reports Unchanged. Only rows expecting
  // Unchanged spell the outcome out.
  EditOutcome outcome = EditOutcome::Modified;
};

// A selection is removed before the room is counted: "abc" fully selected with a limit of 3 has
// room for 3 again, so "d" replaces it. Without a selection the key is cut to the room, as "xyz"
// becomes "xy" at 2 of 4 characters. An anchor equal to the caret selects nothing, so typing
// inserts there and Backspace or Delete only drops the anchor. A caret past the end is pulled back
// first: 9 in "ab" becomes 2, then 3 after the insert.
TEST(TextEditing, KeysTable) {
  const auto ch = EditKey::character;
  const auto named = EditKey::of;
  const KeyCase cases[] = {
      {"type into empty", {}, ch("a"), false, "a", 1, {}},
      {"type at caret", {"ac", 1}, ch("b"), false, "abc", 2, {}},
      {"type multi-byte", {"a", 1}, ch("\xE6\x97\xA5"), false, "a\xE6\x97\xA5", 2, {}},
      {"type replaces selection", {"abc", 3, 0}, ch("x"), false, "x", 1, {}},
      {"type into empty selection", {"abc", 1, 1}, ch("x"), false, "axbc", 2, {}},
      {"type past caret beyond end", {"ab", 9}, ch("x"), false, "abx", 3, {}},
      {"space", {"ab", 1}, named(Named::Space), false, "a b", 2, {}},
      {"full field refuses char", {"abc", 3, {}, InputKind::Text, 3}, ch("d"), false, "abc", 3, {}},
      {"full field refuses space", {"abc", 3, {}, InputKind::Text, 3}, named(Named::Space), false, "abc", 3, {}},
      {"full field replaces selection", {"abc", 3, 0, InputKind::Text, 3}, ch("d"), false, "d", 1, {}},
      {"multi-char key is cut to the room", {"ab", 2, {}, InputKind::Text, 4}, ch("xyz"), false, "abxy", 4, {}},
      {"multi-char key on a full field", {"abcd", 2, {}, InputKind::Text, 4}, ch("xyz"), false, "abcd", 2, {}},
      {"multi-char key fits whole", {"a", 1, {}, InputKind::Text, 9}, ch("\xC3\xA9\xC3\xA9"), false, "a\xC3\xA9\xC3\xA9", 3, {}},
      {"email lower-cases A", {"", 0, {}, InputKind::Email}, ch("A"), false, "a", 1, {}},
      {"email keeps accented capital", {"", 0, {}, InputKind::Email}, ch("\xC3\x89"), false, "\xC3\x89", 1, {}},
      {"text keeps capital", {}, ch("A"), false, "A", 1, {}},
      {"enter single-line", {"ab", 1}, named(Named::Enter), false, "ab", 1, {}, EditOutcome::Unchanged},
      {"enter multi-line", {"ab", 1, {}, InputKind::Text, 256, true}, named(Named::Enter), false, "a\nb", 2, {}},
      {"enter full multi-line keeps selection", {"ab", 2, 0, InputKind::Text, 2, true}, named(Named::Enter), false, "ab", 2, 0, EditOutcome::Unchanged},
      {"left", {"abc", 2}, named(Named::Left), false, "abc", 1, {}},
      {"left at 0", {"abc", 0}, named(Named::Left), false, "abc", 0, {}},
      {"left from select all", {"abc", 3, 0}, named(Named::Left), false, "abc", 2, {}},
      {"right", {"abc", 1}, named(Named::Right), false, "abc", 2, {}},
      {"right at end", {"abc", 3}, named(Named::Right), false, "abc", 3, {}},
      {"home clears selection", {"abc", 3, 0}, named(Named::Home), false, "abc", 0, {}},
      {"end", {"abc", 1}, named(Named::End), false, "abc", 3, {}},
      {"end at end", {"abc", 3}, named(Named::End), false, "abc", 3, {}},
      {"backspace", {"a\xC3\xA9" "c", 2}, named(Named::Backspace), false, "ac", 1, {}},
      {"backspace at 0", {"abc", 0}, named(Named::Backspace), false, "abc", 0, {}},
      {"backspace empty", {}, named(Named::Backspace), false, "", 0, {}},
      {"backspace selection", {"abcd", 3, 1}, named(Named::Backspace), false, "ad", 1, {}},
      {"backspace empty selection only clears it", {"abc", 1, 1}, named(Named::Backspace), false, "abc", 1, {}},
      {"backspace after empty select all", {"", 0, 0}, named(Named::Backspace), false, "", 0, {}},
      {"delete", {"a\xE6\x97\xA5" "c", 1}, named(Named::Delete), false, "ac", 1, {}},
      {"delete at end", {"abc", 3}, named(Named::Delete), false, "abc", 3, {}},
      {"delete empty selection only clears it", {"abc", 2, 2}, named(Named::Delete), false, "abc", 2, {}},
      {"other named key", {"abc", 1}, named(Named::Other), false, "abc", 1, {}, EditOutcome::Unchanged},
      {"ctrl+a", {"abc", 1}, ch("a"), true, "abc", 3, 0},
      {"ctrl+shift+a", {"abc", 1}, ch("A"), true, "abc", 3, 0},
      {"ctrl+a on empty", {}, ch("a"), true, "", 0, 0},
      {"ctrl+left", {"abc", 2}, named(Named::Left), true, "abc", 2, {}, EditOutcome::Unchanged},
      {"ctrl+backspace", {"abc", 2}, named(Named::Backspace), true, "abc", 2, {}, EditOutcome::Unchanged},
      {"ctrl+enter", {"abc", 2, {}, InputKind::Text, 256, true}, named(Named::Enter), true, "abc", 2, {}, EditOutcome::Unchanged},
      {"ctrl+z is not editing", {"abc", 2}, ch("z"), true, "abc", 2, {}, EditOutcome::Unchanged},
      {"ctrl with a two-byte character", {"abc", 2}, ch("\xC3\xA1"), true, "abc", 2, {}, EditOutcome::Unchanged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextInput in = c.before.make();
    // No window is passed because none of the rows presses copy, cut or paste.
    EXPECT_EQ(apply_key(in, c.key, c.command, nullptr), c.outcome);
    EXPECT_EQ(in.text.view(), c.text);
    EXPECT_EQ(in.caret, c.caret);
    // Compared as an optional, so an anchor at 0, left by select all, is not mistaken for no
    // selection.
    EXPECT_EQ(in.selection_anchor, c.anchor);
  }
}

// Either of the first two flags is enough for a command, but the third cancels it even when both
// are set.
TEST(TextEditing, CommandModifier) {
  EXPECT_TRUE(command_active(true, false, false));
  EXPECT_TRUE(command_active(false, true, false));
  EXPECT_FALSE(command_active(true, true, true));  // AltGr with Control types text
  EXPECT_FALSE(command_active(false, false, false));
}

// GoogleTest constructs the fixture anew for each test, so neither clipboard text nor the broken
// state carries over.
class Clipboard : public ::testing::Test {
 protected:
  engine::platform::HeadlessBackend window{engine::platform::WindowSettings{}};
  // A failed read turns into a visible marker, so a comparison fails with readable text.
  std::string clipboard() { return window.clipboard_text().value_or("<none>"); }
};

// Copy changes nothing in the field, so it reports Unchanged and the selection stays. Cut with
// caret 3 and anchor 1 takes characters 1 and 2, "bc", and puts the caret at the lower end, 1. The
// capital X shows that the shortcut ignores case.
TEST_F(Clipboard, CopyAndCut) {
  TextInput in = Field{"hello", 5, 0}.make();
  EXPECT_EQ(apply_key(in, EditKey::character("c"), true, &window), EditOutcome::Unchanged);
  EXPECT_EQ(clipboard(), "hello");
  EXPECT_EQ(in.selection_anchor, 0u);

  in = Field{"abcd", 3, 1}.make();
  EXPECT_EQ(apply_key(in, EditKey::character("X"), true, &window), EditOutcome::Modified);
  EXPECT_EQ(clipboard(), "bc");
  EXPECT_EQ(in.text.view(), "ad");
  EXPECT_EQ(in.caret, 1u);
}

// Three reasons to refuse copy and cut: no selection, an empty one, and a password, whose text
// must not reach the clipboard even when fully selected. Text put there beforehand proves that the
// refusal doesn't overwrite it.
TEST_F(Clipboard, NothingToCopy) {
  ASSERT_TRUE(window.set_clipboard_text("keep"));
  const Field fields[] = {{"abc", 2}, {"abc", 2, 2}, {"secret", 6, 0, InputKind::Password}};
  for (const auto& f : fields) {
    SCOPED_TRACE(f.text);
    for (const char* key : {"c", "x"}) {
      TextInput in = f.make();
      apply_key(in, EditKey::character(key), true, &window);
      EXPECT_EQ(clipboard(), "keep");
      EXPECT_EQ(in.text.view(), f.text);
    }
  }
}

// The text may be removed only after the clipboard has accepted it, otherwise a failed cut would
// lose it. The selection stays as well.
TEST_F(Clipboard, FailedCutRemovesNothing) {
  window.set_clipboard_broken(true);
  TextInput in = Field{"abc", 3, 0}.make();
  EXPECT_EQ(apply_key(in, EditKey::character("x"), true, &window), EditOutcome::Unchanged);
  EXPECT_EQ(in.text.view(), "abc");
  EXPECT_EQ(in.selection_anchor, 0u);
}

// Pasted text is adapted to the field before it is cut to the room. "Ab\r\nC" loses its line break
// and capitals in the email field, but becomes four characters with a single \n in the multi-line
// one. Room is counted in characters: 8 - 5 leaves 3 for "abc", and a limit of 2 after é leaves
// one whole 日, never part of its three bytes.
TEST_F(Clipboard, Paste) {
  struct Case {
    const char* name;
    Field before;
    const char* clip;
    const char* text;
    std::size_t caret;
  };
  const Case cases[] = {
      {"single-line email", {"", 0, {}, InputKind::Email}, "Ab\r\nC", "abc", 3},
      {"multi-line text", {"", 0, {}, InputKind::Text, 256, true}, "Ab\r\nC", "Ab\nC", 4},
      {"room of three", {"12345", 5, {}, InputKind::Text, 8}, "abcdefghij", "12345abc", 8},
      {"full field", {"12345", 2, {}, InputKind::Text, 5}, "ab", "12345", 2},
      {"replaces selection", {"abc", 3, 0, InputKind::Text, 3}, "xy", "xy", 2},
      {"multi-byte room", {"\xC3\xA9", 1, {}, InputKind::Text, 2}, "\xE6\x97\xA5\xE6\x97\xA5", "\xC3\xA9\xE6\x97\xA5", 2},
      {"into a password", {"pw", 2, {}, InputKind::Password}, "123", "pw123", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(window.set_clipboard_text(c.clip));
    TextInput in = c.before.make();
    // Holds for the full field too, where nothing is inserted.
    EXPECT_EQ(apply_key(in, EditKey::character("v"), true, &window), EditOutcome::Modified);
    EXPECT_EQ(in.text.view(), c.text);
    EXPECT_EQ(in.caret, c.caret);
    EXPECT_FALSE(in.selection_anchor);
  }
}

// The clipboard has to be read before the selection is deleted, or a failed paste would erase the
// selected text.
TEST_F(Clipboard, FailedPasteKeepsSelection) {
  // The headless clipboard starts empty, which reads as a failure like a broken one.
  for (bool broken : {false, true}) {
    SCOPED_TRACE(broken);
    window.set_clipboard_broken(broken);
    TextInput in = Field{"abc", 3, 0}.make();
    EXPECT_EQ(apply_key(in, EditKey::character("v"), true, &window), EditOutcome::Unchanged);
    EXPECT_EQ(in.text.view(), "abc");
    EXPECT_EQ(in.selection_anchor, 0u);
  }
}

TEST(TextGeometry, ColumnUnderPointer) {
  struct Case {
    float x;
    std::size_t column;
  };
  // 4.4 / 8.8 is exactly 0.5 in float and rounds away from zero.
  const Case cases[] = {{4.0f, 0}, {4.4f, 1}, {-3.0f, 0}, {0.0f, 0}, {13.2f, 2}, {13.19f, 1}, {88.0f, 10}};
  // The nearest column boundary wins: 13.2 / 8.8 is 1.5 and gives 2, while 13.19 falls just short
  // and gives 1. Negative positions stop at 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(column_at(c.x), c.column);
  }
}

// The last two arguments are the scroll offset and the character count, which caps the result.
TEST(TextGeometry, CaretFromPointer) {
  // A 291 px field centred at 245.5 has its left edge at 100; the row's text starts at 116.
  EXPECT_EQ(caret_from_pointer(120.0f, 245.5f, 291.0f, 0, 10), 0u);
  EXPECT_EQ(caret_from_pointer(50.0f, 245.5f, 291.0f, 0, 10), 0u);
  // (380 - 116) / 8.8 is column 30, clamped to the 10 characters present.
  EXPECT_EQ(caret_from_pointer(380.0f, 245.5f, 291.0f, 0, 10), 10u);
  // 17.6 px is two columns, added to the 8 scrolled out of view. Without a pointer position, the
  // next case, the caret goes to the end of the text.
  EXPECT_EQ(caret_from_pointer(116.0f + 17.6f, 245.5f, 291.0f, 8, 40), 10u);
  EXPECT_EQ(caret_from_pointer(std::nullopt, 245.5f, 291.0f, 0, 7), 7u);
}

// At 8.8 px a column, 33 columns need 290.4 of the 291 px. The password field holds five fewer at
// the same width, and even a field of no width counts one.
TEST(TextGeometry, VisibleWindowAndScroll) {
  EXPECT_EQ(visible_chars(291.0f, InputKind::Text), 33u);
  EXPECT_EQ(visible_chars(291.0f, InputKind::Email), 33u);
  EXPECT_EQ(visible_chars(291.0f, InputKind::Password), 28u);
  EXPECT_EQ(visible_chars(5.0f, InputKind::Text), 1u);
  EXPECT_EQ(visible_chars(0.0f, InputKind::Password), 1u);

  // The caret needs a column of its own, so the smallest offset showing caret 40 in 33 columns is
  // 40 + 1 - 33 = 8. A caret left of the window becomes the offset, one inside it leaves the
  // offset alone, and a false last flag returns it to 0.
  EXPECT_EQ(scrolled_offset(0, 40, 33, true), 8u);
  EXPECT_EQ(scrolled_offset(0, 40, 28, true), 13u);
  EXPECT_EQ(scrolled_offset(8, 3, 33, true), 3u);
  EXPECT_EQ(scrolled_offset(8, 20, 33, true), 8u);
  EXPECT_EQ(scrolled_offset(8, 41, 33, true), 9u);
  EXPECT_EQ(scrolled_offset(8, 20, 33, false), 0u);
}

// The plan splits the text into the parts before, inside and after the selection, or around the
// caret when there is none. Masking draws one bullet per character, so a caret at 1 in "abc" has
// one bullet before it and two after.
TEST(TextGeometry, DisplayPlan) {
  TextInput in = Field{"abc", 1, {}, InputKind::Password}.make();
  auto plan = plan_display(in, true, false);
  EXPECT_TRUE(plan.masked);
  EXPECT_EQ(part_text(in.text, plan.before(), plan.masked).view(), "\u2022");
  EXPECT_EQ(part_text(in.text, plan.after(), plan.masked).view(), "\u2022\u2022");
  EXPECT_FALSE(plan_display(in, true, true).masked);

  in = Field{"abcde", 5, 0}.make();
  plan = plan_display(in, true, false);
  EXPECT_TRUE(plan.has_selection());
  EXPECT_EQ(part_text(in.text, plan.before(), false).view(), "");
  EXPECT_EQ(part_text(in.text, plan.selected(), false).view(), "abcde");
  EXPECT_EQ(part_text(in.text, plan.after(), false).view(), "");

  // Selected text starts at the first visible character; a stale anchor is clamped.
  in = Field{"abcdefghij", 10, 0}.make();
  in.scroll_offset = 4;
  plan = plan_display(in, true, false);
  EXPECT_EQ(part_text(in.text, plan.selected(), false).view(), "efghij");
  in.selection_anchor = 50;
  in.caret = 2;
  plan = plan_display(in, true, false);
  // The anchor 50 is clamped to 10 and the ends are put in order, since the caret now lies before
  // it. Both are positions in the whole text: the start stays 2 although drawing begins at 4.
  EXPECT_EQ(plan.sel_start, 2u);
  EXPECT_EQ(plan.sel_end, 10u);

  // A multi-line field draws from its first character whatever its offset.
  in = Field{"ab\ncd", 5, {}, InputKind::Text, 256, true}.make();
  in.scroll_offset = 3;
  EXPECT_EQ(plan_display(in, true, false).first, 0u);
}

}  // namespace
}  // namespace orvix::launcher::ui::widgets
