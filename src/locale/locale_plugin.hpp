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

/// Binds a text node to a message key and its arguments: the node's first span shows the key's
/// translation and follows language changes. Texts whose arguments change as time passes (a
/// countdown, a progress) are written by their owners instead.
struct Tr {
  std::string key;
  base::Args args;
  friend bool operator==(const Tr&, const Tr&) = default;
};

/// Binds the second span of a text (a help text after a label bound with `Tr`) to a message
/// key: the span shows `prefix` followed by the translation and follows language changes.
struct TrSecondSpan {
  std::string key;
  std::string prefix;
  friend bool operator==(const TrSecondSpan&, const TrSecondSpan&) = default;
};

/// The language `CurrentLanguage` holds in `world`; English before the plugin inserted it. The
/// language systems and builders translate in, rather than the process-wide copy.
Language current_language(const engine::World& world);

/// Builds the six bundles from `sources` (English first), chooses the first language from the
/// saved file (else English with `LanguageFirstRun`) and schedules the language systems.
struct LocalePlugin {
  CatalogueSources sources = embedded_catalogues();
  void build(engine::App& app) const;
};

/// Pre-update: copies `CurrentLanguage` into the process-wide value when it changed.
void sync_active_language(engine::SystemContext& ctx);

/// Post-update, before `apply_cjk_font`: writes the translation of its key (in the language of
/// `CurrentLanguage`) into every text with `Tr` or `TrSecondSpan` when the language changed, and
/// into texts whose binding is new or changed otherwise. A language change made by any update
/// system is thus on every bound label in the same frame.
void refresh_translated_texts(engine::SystemContext& ctx);

}  // namespace orvix::launcher::locale
