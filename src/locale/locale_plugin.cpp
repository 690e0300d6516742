/*
 * Sets up the interface language at start and keeps bound labels in step with it. `build` puts the
 * saved language, or English, in both the process-wide value and the `CurrentLanguage` resource.
 * From then on the resource leads: the systems copy it to the process-wide value and rewrite
 * labels from it.
 */
#include "src/locale/locale_plugin.hpp"

#include "orvix/engine/ui/text.hpp"
#include "src/locale/locale_cjk.hpp"
#include "src/locale/locale_store.hpp"

namespace orvix::launcher::locale {

void LocalePlugin::build(engine::App& app) const {
  install_catalogues(sources);

  auto& world = app.world();
  const std::optional<Language> saved = read_saved_language();
  if (!saved) world.insert_resource(LanguageFirstRun{});
  const Language first = saved.value_or(Language::English);
  set_active_language(first);
  world.insert_resource(CurrentLanguage{first});
  world.insert_resource_if_absent(CjkFont{});
  world.insert_resource_if_absent(KeepFonts{});

  app.add_systems(engine::stage::PreUpdate, ORVIX_SYSTEM(sync_active_language).only_on_change());
  // Chained because the refresh can add spans to a text, and the font switch, which works per
  // span, has to find them there.
  app.add_systems(engine::stage::PostUpdate,
                  engine::chain({ORVIX_SYSTEM(refresh_translated_texts).only_on_change(), ORVIX_SYSTEM(apply_cjk_font).only_on_change()}));
}

void sync_active_language(engine::SystemContext& ctx) {
  if (!ctx.resource_changed<CurrentLanguage>()) return;
  set_active_language(ctx.resource<CurrentLanguage>()->language);
}

Language current_language(const engine::World& world) {
  const auto* current = world.resource<CurrentLanguage>();
  return current ? current->language : Language::English;
}

void refresh_translated_texts(engine::SystemContext& ctx) {
  const auto* current = ctx.resource<CurrentLanguage>();
  if (!current) return;
  const Language language = current->language;
  const bool language_changed = ctx.resource_changed<CurrentLanguage>();
  // A change made during Update comes after this frame's `sync_active_language`, so the
  // process-wide value is brought level here too.
  if (language_changed) set_active_language(language);
  auto labels = ctx.query<const Tr, engine::ui::Text>();
  if (!language_changed) labels.changed<Tr>();
  for (auto [entity, tr, text] : labels) {
    auto& spans = text->spans;
    // The key fills the first span; spans after it (a help text after a bold label) stay.
    if (spans.empty()) spans.emplace_back();
    spans.front().text = translate_in(language, tr.key, tr.args);
  }
  auto second_spans = ctx.query<const TrSecondSpan, engine::ui::Text>();
  if (!language_changed) second_spans.changed<TrSecondSpan>();
  for (auto [entity, tr, text] : second_spans) {
    auto& spans = text->spans;
    // A text with no span or one grows to two; an existing first span keeps its content.
    if (spans.size() < 2) spans.resize(2);
    spans[1].text = tr.prefix + translate_in(language, tr.key);
  }
}

}  // namespace orvix::launcher::locale
