// The language picker: a modal list of the six interface languages, each in its own language,
// opened by the title bar's globe button and by itself on the first start. A choice switches the
// interface at once, saves the language and closes the list; nothing else closes it. Owns the
// picker's components, its builder and its four systems; translation and the saved-language
// file belong to the locale.
#pragma once

#include <optional>
#include <string_view>

#include "orvix/engine/ecs.hpp"
#include "orvix/engine/ui/assets.hpp"
#include "src/locale/locale.hpp"
#include "src/ui/widgets/theme.hpp"

namespace orvix::launcher::ui::screen {

/// One option button of the picker, with its language.
struct LanguageOption {
  locale::Language language = locale::Language::English;
  friend bool operator==(const LanguageOption&, const LanguageOption&) = default;
};

/// Local z-order of the picker's root: above the blocking dialogs, below the close prompt.
inline constexpr int k_language_picker_z = 150;

/// The name an option shows: the language in its own words; Japanese in its script only when a
/// CJK font is there to draw it.
std::string_view native_language_name(locale::Language language, bool cjk_font);

/// Spawns the picker at the top level with `current` selected; the Japanese row is drawn with
/// `cjk` when given.
void spawn_language_picker(engine::Commands& commands, const ui::widgets::UiTheme& theme,
                           locale::Language current, const std::optional<engine::ui::FontHandle>& cjk);

/// Update: a press of the globe button opens the picker unless one is open.
void handle_language_button(engine::SystemContext& ctx);

/// Enter hook of the launcher state: opens the picker by itself while `LanguageFirstRun` exists.
void open_first_run_language_picker(engine::SystemContext& ctx);

/// Update: a pressed option sets and saves its language (on the first run even the one shown),
/// ends the first run and closes the picker.
void handle_language_picker(engine::SystemContext& ctx);

/// Update: hover colours of the globe button and of the options.
void handle_language_hover(engine::SystemContext& ctx);

}  // namespace orvix::launcher::ui::screen
