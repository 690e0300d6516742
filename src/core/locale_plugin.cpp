/*
 * Installs the catalogues, settles the start language, and afterwards copies each change of the
 * `CurrentLanguage` resource into the active language.
 */
#include "src/core/locale_plugin.hpp"

#include "src/core/locale_store.hpp"

namespace orvix::launcher::core {

void LocalePlugin::build(engine::App& app) const {
  install_catalogues(sources);

  auto& world = app.world();
  const std::optional<Language> saved = read_saved_language();
  if (!saved) world.insert_resource(LanguageFirstRun{});
  const Language first = saved.value_or(Language::English);
  // Set directly because the system added below only runs in PreUpdate; both places start from the
  // same value.
  set_active_language(first);
  world.insert_resource(CurrentLanguage{first});

  app.add_systems(engine::stage::PreUpdate, ORVIX_SYSTEM(sync_active_language));
}

void sync_active_language(engine::SystemContext& ctx) {
  if (!ctx.resource_changed<CurrentLanguage>()) return;
  set_active_language(ctx.resource<CurrentLanguage>()->language);
}

}  // namespace orvix::launcher::core
