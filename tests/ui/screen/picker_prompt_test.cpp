// The language picker and the close prompt, driven by presses in a headless app.
#include <gtest/gtest.h>

#include <fstream>

#include "orvix/engine/log.hpp"
#include "screen_parts_app.hpp"
#include "src/locale/locale_cjk.hpp"
#include "src/locale/locale_store.hpp"

namespace orvix::launcher::ui::screen {
namespace {

using testing::PartsApp;
using engine::Entity;
namespace eui = engine::ui;
// Layout positions are floats, so they are compared within a hundredth of a pixel.
constexpr float k_eps = 0.01F;

// Makes a bare clickable node at a known place. A test adds the marker it needs, such as
// LanguageButton or CloseButton, and so does without the real title bar.
Entity spawn_button_at(PartsApp& app, float x, float y, float width, float height) {
  eui::Node node;
  node.position = eui::PositionType::Absolute;
  node.inset.left = eui::Val::px(x);
  node.inset.top = eui::Val::px(y);
  node.width = eui::Val::px(width);
  node.height = eui::Val::px(height);
  return app.world().spawn(node, eui::Interaction{}, eui::BackgroundColor{ui::widgets::Color::transparent()});
}

/// Runs the first-run hook as the launcher state's enter hook does.
void enter_launcher(PartsApp& app) {
  // The hook needs a system context, so one is put together by hand. Its spawns are queued in
  // `commands`, take effect at apply(), and get their layout in the frame after.
  engine::SystemLocals locals;
  engine::Commands commands(app.world());
  engine::SystemContext ctx(app.world(), commands, 0, locals);
  open_first_run_language_picker(ctx);
  commands.apply();
  app.w.frame();
}

// Returns null when no row matches, for instance while the picker is closed.
Entity option_for(PartsApp& app, locale::Language language) {
  for (auto [e, option] : engine::Query<const LanguageOption>(app.world(), 0)) {
    if (option.language == language) return e;
  }
  return Entity::null();
}

// A missing file reads as an empty string, so a comparison with a language code fails instead of
// throwing.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(LanguagePicker, FirstRunOpensAndSavesEvenTheShownLanguage) {
  PartsApp app;
  ASSERT_NE(app.world().resource<locale::LanguageFirstRun>(), nullptr);
  enter_launcher(app);
  const Entity root = app.one<LanguagePickerModal>();
  ASSERT_FALSE(root.is_null());
  EXPECT_EQ(app.w.get<eui::ZIndex>(root).value, 150);
  const Entity box = app.world().children(root)[0];
  const auto r = app.rect(box);
  // The box is centred in the 1280 × 720 window: (460 + 820) / 2 is 640 and (162.5 + 557.5) / 2 is
  // 360, for a box 360 wide and 395 high.
  EXPECT_NEAR(r[0], 460.0F, k_eps);
  EXPECT_NEAR(r[1], 162.5F, k_eps);
  EXPECT_NEAR(r[2], 820.0F, k_eps);
  EXPECT_NEAR(r[3], 557.5F, k_eps);
  for (std::size_t k = 0; k < locale::k_language_count; ++k) {
    SCOPED_TRACE(k);
    const auto& c = app.computed(option_for(app, locale::k_languages[k]));
    EXPECT_NEAR(c.centre_x, 640.0F, k_eps);
    // Rows follow the order of k_languages at a pitch of 52 px, so the second row has its centre
    // at 258.5 + 52 = 310.5.
    EXPECT_NEAR(c.centre_y, 258.5F + 52.0F * static_cast<float>(k), k_eps);
  }
  const Entity english = option_for(app, locale::Language::English);
  EXPECT_EQ(app.w.get<eui::BorderColor>(english).color, app.theme().accent);
  EXPECT_EQ(app.texts(root).front(), "Language");

  // A second hook run (or a globe press) does not open another.
  enter_launcher(app);
  EXPECT_EQ(app.all<LanguagePickerModal>().size(), 1U);

  // English is already the current language, yet on a first run the choice is still written and
  // ends the first run, so the picker will not come back.
  app.click(english);
  EXPECT_TRUE(app.all<LanguagePickerModal>().empty());
  EXPECT_EQ(app.world().resource<locale::LanguageFirstRun>(), nullptr);
  EXPECT_EQ(read_file(app.config.file()), "en");
}

TEST(LanguagePicker, GlobeOpensWithTheCurrentLanguageAndAChoiceSwitches) {
  PartsApp app;
  const Entity globe = spawn_button_at(app, 1156, 7, 18, 18);
  app.world().insert(globe, LanguageButton{});
  // Not a first run any more.
  app.world().remove_resource<locale::LanguageFirstRun>();
  app.w.frame();
  // The hook does run here, but without the first-run resource it opens nothing.
  enter_launcher(app);
  EXPECT_TRUE(app.all<LanguagePickerModal>().empty());

  app.click(globe);
  ASSERT_EQ(app.all<LanguagePickerModal>().size(), 1U);
  // Opening the picker is what makes the launcher look for a font for the Japanese row.
  EXPECT_TRUE(app.world().resource<locale::CjkFont>()->tried);
  // The current language's row closes the picker without writing anything.
  app.click(option_for(app, locale::Language::English));
  EXPECT_TRUE(app.all<LanguagePickerModal>().empty());
  EXPECT_FALSE(std::filesystem::exists(app.config.file()));

  // Remembered to show that opening the picker again keeps the font found the first time.
  const auto font = app.world().resource<locale::CjkFont>()->handle;
  app.click(globe);
  EXPECT_EQ(app.world().resource<locale::CjkFont>()->handle, font);
  app.click(option_for(app, locale::Language::Spanish));
  EXPECT_EQ(app.world().resource<locale::CurrentLanguage>()->language, locale::Language::Spanish);
  EXPECT_EQ(read_file(app.config.file()), "es");

  app.click(globe);
  const Entity spanish = option_for(app, locale::Language::Spanish);
  EXPECT_EQ(app.w.get<eui::BorderColor>(spanish).color, app.theme().accent);
  // Comparing with translate() alone would also pass if both gave the English text, so the next
  // check rules that out.
  EXPECT_EQ(app.texts(app.one<LanguagePickerModal>()).front(), locale::translate("language-picker-title"));
  EXPECT_NE(app.texts(app.one<LanguagePickerModal>()).front(), "Language");

  // Hover: the selected row keeps its fill; another row lights up and goes back on leaving.
  const Entity dutch = option_for(app, locale::Language::Dutch);
  const auto& sc = app.computed(spanish);
  // Truncating the centre to whole pixels moves it by less than one pixel, well inside a row.
  app.w.move(static_cast<int>(sc.centre_x), static_cast<int>(sc.centre_y));
  app.w.frame();
  EXPECT_EQ(app.w.get<eui::BackgroundColor>(spanish).color, app.theme().accent.with_alpha(0.18F));
  const auto& dc = app.computed(dutch);
  app.w.move(static_cast<int>(dc.centre_x), static_cast<int>(dc.centre_y));
  app.w.frame();
  EXPECT_EQ(app.w.get<eui::BackgroundColor>(dutch).color, ui::widgets::Color::rgba(1, 1, 1, 0.08F));
  EXPECT_EQ(app.w.get<eui::BackgroundColor>(spanish).color, app.theme().accent.with_alpha(0.18F));
  // A point outside the picker, whose box starts at x 460, so no row is hovered.
  app.w.move(5, 700);
  app.w.frame();
  EXPECT_EQ(app.w.get<eui::BackgroundColor>(dutch).color, ui::widgets::Color::transparent());
}

TEST(LanguagePicker, AFailedSaveStillSwitches) {
  PartsApp app;
  // A directory at the configuration file's path makes the save fail, while the switch in memory
  // must still go through.
  std::filesystem::create_directories(app.config.file());
  enter_launcher(app);
  orvix::log::Capture logs;
  app.click(option_for(app, locale::Language::French));
  EXPECT_EQ(app.world().resource<locale::CurrentLanguage>()->language, locale::Language::French);
  EXPECT_TRUE(app.all<LanguagePickerModal>().empty());
  EXPECT_EQ(app.world().resource<locale::LanguageFirstRun>(), nullptr);
  EXPECT_EQ(logs.find("Failed to save language").size(), 1U);
}

TEST(LanguagePicker, JapaneseRowWithoutACjkFont) {
  EXPECT_EQ(native_language_name(locale::Language::Japanese, false), "Nihongo (Japanese)");
  EXPECT_EQ(native_language_name(locale::Language::Japanese, true), "\u65e5\u672c\u8a9e");
  PartsApp app;
  // Marks the search as done with no font found, so opening the picker does not search and the
  // result does not depend on the fonts of the machine.
  app.world().insert_resource(locale::CjkFont{std::nullopt, true});
  enter_launcher(app);
  EXPECT_EQ(app.texts(option_for(app, locale::Language::Japanese)),
            (std::vector<std::string>{"Nihongo (Japanese)"}));
  // The Latin fallback name is drawn with the theme's regular font, as there is no CJK font to
  // give it.
  EXPECT_EQ(app.w.get<eui::Text>(app.world().children(option_for(app, locale::Language::Japanese))[0])
                .spans[0]
                .font,
            app.theme().font_regular);
}

// `arrange` changes the world before the close button is pressed; `prompt` false means the press
// must ask for the exit straight away.
struct PromptCase {
  const char* what;
  std::function<void(engine::World&)> arrange;
  bool prompt;
};

TEST(ClosePrompt, OpensOnlyWhenSomethingWouldBeLeft) {
  const PromptCase cases[] = {
      {"nothing", [](engine::World&) {}, false},
      {"signed in",
       [](engine::World& w) { w.resource_mut<library::SessionData>()->refresh_token = SecretString("t"); },
       true},
      {"stored game session",
       [](engine::World& w) {
         // Signed out of the launcher itself, but a token kept for one game is enough to bring the
         // prompt up.
         w.resource_mut<library::GameSessions>()->sessions[packages::GameId::Vantorel].refresh_token =
             SecretString("t");
       },
       true},
      {"game session without token",
       [](engine::World& w) {
         // operator[] creates the entry without a token, which shows that the token counts and not
         // the presence of an entry.
         w.resource_mut<library::GameSessions>()->sessions[packages::GameId::Vantorel];
       },
       false},
      {"running game",
       [](engine::World& w) {
         library::game_entry_mut(w.resource_mut<library::GameLibrary>().write(), packages::GameId::Vantorel)
             .running = library::RunningGame{42, -1};
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PartsApp app;
    const Entity close = spawn_button_at(app, 1234, 0, 46, 32);
    app.world().insert(close, CloseButton{});
    c.arrange(app.world());
    // The button needs a layout before it can be clicked.
    app.w.frame();
    app.click(close);
    EXPECT_EQ(app.all<ClosePromptModal>().size(), c.prompt ? 1U : 0U);
    // Together with the line above this makes the two outcomes exclusive: the press either opens
    // the prompt or sends one exit, never both.
    EXPECT_EQ(app.world().resource<testing::Sent>()->exits, c.prompt ? 0 : 1);
  }
}

TEST(ClosePrompt, ButtonsAndHover) {
  // A fresh app for each action, since answering the prompt closes it and the counters in Sent
  // would carry over.
  for (ClosePromptAction action : {ClosePromptAction::Dismiss, ClosePromptAction::Close, ClosePromptAction::EndSession}) {
    SCOPED_TRACE(static_cast<int>(action));
    PartsApp app;
    // A signed-in session is the simplest reason for the prompt to open.
    app.world().resource_mut<library::SessionData>()->refresh_token = SecretString("t");
    const Entity close = spawn_button_at(app, 1234, 0, 46, 32);
    app.world().insert(close, CloseButton{});
    app.w.frame();
    app.click(close);
    const Entity root = app.one<ClosePromptModal>();
    ASSERT_FALSE(root.is_null());
    EXPECT_EQ(app.w.get<eui::ZIndex>(root).value, 200);
    const auto r = app.rect(app.world().children(root)[0]);
    // The box is 880 − 400 = 480 px wide, centred on x 640.
    EXPECT_NEAR(r[0], 400.0F, k_eps);
    EXPECT_NEAR(r[2], 880.0F, k_eps);
    EXPECT_EQ(app.texts(root).at(2), "Close: closes only the launcher. The open game keeps running.");

    // A second press of the close button while the prompt is open opens nothing more.
    app.world().get_mut<eui::Interaction>(close).write() = eui::Interaction{eui::Interaction::Pressed};
    app.w.frame();
    EXPECT_EQ(app.all<ClosePromptModal>().size(), 1U);

    Entity button;
    // The action enum is itself the component on the buttons, so the wanted button is found by its
    // value.
    for (auto [e, a] : engine::Query<const ClosePromptAction>(app.world(), 0)) {
      if (a == action) button = e;
    }
    const auto& c = app.computed(button);
    app.w.move(static_cast<int>(c.centre_x), static_cast<int>(c.centre_y));
    app.w.frame();
    // Close is a filled button and goes to the lighter accent; the other two are transparent at
    // rest and get a faint fill, white for Dismiss and the error colour for EndSession.
    const ui::widgets::Color hover = action == ClosePromptAction::Close ? app.theme().accent_hover
                                     : action == ClosePromptAction::Dismiss
                                         ? ui::widgets::Color::rgba(1, 1, 1, 0.08F)
                                         : app.theme().error.with_alpha(0.15F);
    EXPECT_EQ(app.w.get<eui::BackgroundColor>(button).color, hover);
    app.w.move(5, 700);
    app.w.frame();
    EXPECT_EQ(app.w.get<eui::BackgroundColor>(button).color,
              action == ClosePromptAction::Close ? app.theme().accent : ui::widgets::Color::transparent());

    app.click(button);
    EXPECT_TRUE(app.all<ClosePromptModal>().empty());
    const auto* sent = app.world().resource<testing::Sent>();
    // Dismiss must leave both counters at zero, and the other two actions raise just their own.
    EXPECT_EQ(sent->exits, action == ClosePromptAction::Close ? 1 : 0);
    EXPECT_EQ(sent->end_sessions, action == ClosePromptAction::EndSession ? 1 : 0);
    // The prompt itself never clears the token, not even for EndSession: it sends the request,
    // which is merely counted here.
    EXPECT_TRUE(app.world().resource<library::SessionData>()->refresh_token.has_value());
  }
}

}  // namespace
}  // namespace orvix::launcher::ui::screen
