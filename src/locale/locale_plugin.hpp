// The locale in the application: the bundles built at assembly, the first language, the current
// language resource and its process-wide copy, and bound labels that follow language changes.
// Does not choose languages (the language picker and the sign-in flow do) nor save them.
#pragma once

#include <string>

#include "orvix/engine/ecs.hpp"
#include "src/locale/locale.hpp"

namespace orvix::launcher::locale {

/// The language the interface shows. Written by the language picker and the sign-in flow;
/// a change is seen through change detection.
struct CurrentLanguage {
  Language language = Language::English;
  friend bool operator==(const CurrentLanguage&, const CurrentLanguage&) = default;
};

/// Present while no valid saved language existed at start; the language picker opens by itself
/// while it exists and removes it when the user picks a language.
struct LanguageFirstRun {};

/// Binds a text node to a message key without arguments: the node shows the key's translation
/// and follows language changes. Texts with arguments are written by their owners instead.
struct Tr {
  std::string key;
  friend bool operator==(const Tr&, const Tr&) = default;
};

/// Builds the six bundles from `sources` (English first), chooses the first language from the
/// saved file (else English with `LanguageFirstRun`) and schedules the language systems.
struct LocalePlugin {
  CatalogueSources sources = embedded_catalogues();
  void build(engine::App& app) const;
};

/// Pre-update: copies `CurrentLanguage` into the process-wide value when it changed.
void sync_active_language(engine::SystemContext& ctx);

/// Post-update, before `apply_cjk_font`: writes the translation of its key into every text with
/// `Tr` when the language changed, and into texts whose `Tr` is new or changed otherwise. A
/// language change made by any update system is thus on every bound label in the same frame.
void refresh_translated_texts(engine::SystemContext& ctx);

}  // namespace orvix::launcher::locale
