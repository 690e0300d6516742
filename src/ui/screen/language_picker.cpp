/*
 * Opens the modal language list, applies the choice made in it and colours its rows and the button
 * that opens it. The picker appears on a press of the language button or, while LanguageFirstRun
 * exists, without one; both ways go through open_picker, which looks for a Japanese-capable font
 * before spawning. A press on a row updates CurrentLanguage, saves the choice, drops the first-run
 * flag and despawns the picker. The LanguagePickerModal marker on the root is the shared state
 * that tells whether a picker is open.
 */
#include "src/ui/screen/language_picker.hpp"

#include "src/locale/locale_cjk.hpp"
#include "src/locale/locale_plugin.hpp"
#include "src/locale/locale_store.hpp"
#include "src/ui/screen/components.hpp"
#include "src/ui/screen/modal_root.hpp"
#include "src/ui/screen/node_style.hpp"

namespace orvix::launcher::ui::screen {

namespace eui = engine::ui;
using engine::ChildBuilder;
using locale::Language;

namespace {

/// The selected option's fill: the accent at 18 %.
ui::widgets::Color selected_fill(const ui::widgets::UiTheme& theme) { return theme.accent.with_alpha(0.18F); }

/// Searches the CJK font (once per process) and spawns the picker.
void open_picker(engine::SystemContext& ctx, const ui::widgets::UiTheme& theme, Language current) {
  // Stays empty when either resource is missing or no font is found; the picker then falls back to
  // a Latin spelling for Japanese. Loading bypasses change detection, so it does not flag the two
  // resources as changed.
  std::optional<eui::FontHandle> cjk;
  auto font = ctx.resource_mut<locale::CjkFont>();
  auto assets = ctx.resource_mut<eui::UiAssets>();
  if (font && assets)
    cjk = locale::load_cjk_font(font.bypass_change_detection(), assets.bypass_change_detection());
  spawn_language_picker(ctx.commands, theme, current, cjk);
}

bool picker_open(engine::SystemContext& ctx) { return !ctx.query<const LanguagePickerModal>().empty(); }

}  // namespace

// Names are written in their own language, not translated, so readers can find theirs whatever the
// current language is. Japanese gets its native script only with a CJK font; otherwise the row is
// drawn in the theme's regular font and uses Latin letters.
std::string_view native_language_name(Language language, bool cjk_font) {
  switch (language) {
    case Language::English: return "English";
    case Language::PortugueseBr: return "Portugu\u00eas (Brasil)";
    case Language::Spanish: return "Espa\u00f1ol";
    case Language::French: return "Fran\u00e7ais";
    case Language::Dutch: return "Nederlands";
    case Language::Japanese: return cjk_font ? "\u65e5\u672c\u8a9e" : "Nihongo (Japanese)";
  }
  // Reached only by a value outside the enumerators. With no default case in the switch, compilers
  // that check enum coverage can point out a newly added language.
  return "English";
}

void spawn_language_picker(engine::Commands& commands, const ui::widgets::UiTheme& theme, Language current,
                           const std::optional<eui::FontHandle>& cjk) {
  eui::Node box;
  box.width = eui::Val::px(360.0F);
  box.flex_direction = eui::FlexDirection::Column;
  box.border = eui::Edges::all(1.0F);
  box.overflow = eui::Overflow::clip();

  eui::Node list = style::full_width_column();
  list.padding = eui::Edges::all(theme.space_md);
  list.row_gap = theme.space_sm;

  eui::Node option;
  option.width = eui::Val::percent(100.0F);
  option.height = eui::Val::px(44.0F);
  option.padding = eui::Edges::xy(theme.space_md, 0.0F);
  // Each row reserves the 1 px border, transparent unless selected, so the selected row has the
  // same size as the others.
  option.border = eui::Edges::all(1.0F);
  option.align_items = eui::AlignItems::Center;

  // The marker goes on the root because picker_open tests for it and handle_language_picker
  // despawns the entities that carry it, together with their rows.
  spawn_modal_root(commands, theme, k_language_picker_z).insert(LanguagePickerModal{}).with_children([&](ChildBuilder& root) {
    root.spawn(box, eui::BorderColor{theme.border}, eui::BackgroundColor{theme.surface},
               eui::BorderRadius::all(theme.radius))
        .with_children([&](ChildBuilder& b) {
          b.spawn(style::band(theme.space_lg, theme.space_md, false), eui::BorderColor{theme.border})
              .with_children([&](ChildBuilder& header) {
                style::bound_label(header, eui::Node{}, "language-picker-title", theme.font_semibold, theme.font_lg,
                                   theme.text);
              });
          b.spawn(list).with_children([&](ChildBuilder& l) {
            for (Language language : locale::k_languages) {
              const bool selected = language == current;
              // Only the Japanese row switches font, and only when one was loaded, which is what
              // allows cjk to be dereferenced below.
              const bool cjk_row = language == Language::Japanese && cjk.has_value();
              // LanguageOption and Interaction on the row itself make its full width the click
              // target and let handle_language_picker read the choice from the pressed entity.
              l.spawn(
                   option, LanguageOption{language}, eui::Interaction{},
                   eui::BackgroundColor{selected ? selected_fill(theme) : ui::widgets::Color::transparent()},
                   eui::BorderColor{selected ? theme.accent : ui::widgets::Color::transparent()},
                   eui::BorderRadius::all(theme.radius))
                  .with_children([&](ChildBuilder& o) {
                    o.spawn(eui::Node{}, style::text(std::string(native_language_name(language, cjk.has_value())),
                                                     cjk_row ? *cjk : theme.font_regular, theme.font_md,
                                                     selected ? theme.text : theme.text_secondary));
                  });
            }
          });
        });
  });
}

void handle_language_button(engine::SystemContext& ctx) {
  const auto* theme = ctx.resource<ui::widgets::UiTheme>();
  const auto* current = ctx.resource<locale::CurrentLanguage>();
  if (!theme || !current) return;
  // Read once before the loop, then kept by hand, since a picker spawned through commands is not
  // yet visible to the query.
  bool open = picker_open(ctx);
  for (auto [e, state] : ctx.query<const eui::Interaction>().with<LanguageButton>().changed<eui::Interaction>()) {
    if (state != eui::Interaction::Pressed || open) continue;
    open_picker(ctx, *theme, current->language);
    // The new root exists only once the commands apply; a second button in this frame must not
    // open another.
    open = true;
  }
}

void open_first_run_language_picker(engine::SystemContext& ctx) {
  const auto* theme = ctx.resource<ui::widgets::UiTheme>();
  const auto* current = ctx.resource<locale::CurrentLanguage>();
  // LanguageFirstRun stays until a language is picked, so the picker_open test is what keeps
  // repeated calls from stacking pickers.
  if (!theme || !current || !ctx.resource<locale::LanguageFirstRun>() || picker_open(ctx)) return;
  open_picker(ctx, *theme, current->language);
}

void handle_language_picker(engine::SystemContext& ctx) {
  const std::vector<engine::Entity> roots = ctx.query<const LanguagePickerModal>().entities();
  if (roots.empty()) return;
  auto current = ctx.resource_mut<locale::CurrentLanguage>();
  if (!current) return;
  // Read before the loop, because the flag's removal below is only queued as a command.
  const bool first_run = ctx.resource<locale::LanguageFirstRun>() != nullptr;
  bool chosen = false;
  for (auto [e, state, option] :
       ctx.query<const eui::Interaction, const LanguageOption>().changed<eui::Interaction>()) {
    if (state != eui::Interaction::Pressed) continue;
    // On a first run, confirming the language already in use still saves it. Later, with English
    // current, pressing English writes nothing, but the picker closes all the same.
    if (option.language != current.get().language || first_run) {
      current->language = option.language;
      locale::save_language(option.language);
    }
    // Queued along with the despawn below, so the flag goes away with the picker and
    // open_first_run_language_picker has no reason to open another.
    ctx.commands.remove_resource<locale::LanguageFirstRun>();
    chosen = true;
  }
  if (!chosen) return;
  // Done after the loop so that each root is despawned once, even if two rows report a press in
  // the same frame.
  for (engine::Entity root : roots) ctx.commands.despawn_recursive(root);
}

void handle_language_hover(engine::SystemContext& ctx) {
  const auto* theme = ctx.resource<ui::widgets::UiTheme>();
  const auto* current = ctx.resource<locale::CurrentLanguage>();
  if (!theme || !current) return;
  const ui::widgets::Color white = ui::widgets::Color::white();
  // The without filters keep the two loops on separate entities; one carrying both markers would
  // be coloured by neither.
  for (auto [e, state, background] : ctx.query<const eui::Interaction, eui::BackgroundColor>()
                                          .with<LanguageButton>()
                                          .without<LanguageOption>()
                                          .changed<eui::Interaction>()) {
    const ui::widgets::Color fill = state == eui::Interaction::Pressed   ? white.with_alpha(0.15F)
                                    : state == eui::Interaction::Hovered ? white.with_alpha(0.10F)
                                                                         : ui::widgets::Color::transparent();
    background.set_if_changed(eui::BackgroundColor{fill});
  }
  for (auto [e, state, option, background] :
       ctx.query<const eui::Interaction, const LanguageOption, eui::BackgroundColor>()
           .without<LanguageButton>()
           .changed<eui::Interaction>()) {
    ui::widgets::Color fill = ui::widgets::Color::transparent();
    // The current language keeps its accent fill under the pointer. Other rows get white at 8 %
    // for both hover and press, and turn transparent again once the pointer leaves.
    if (option.language == current->language) {
      fill = selected_fill(*theme);
    } else if (state != eui::Interaction::None) {
      fill = white.with_alpha(0.08F);
    }
    background.set_if_changed(eui::BackgroundColor{fill});
  }
}

}  // namespace orvix::launcher::ui::screen
