// The interface languages, the process-wide current language and the translation of message keys
// with English as the fallback, callable from any thread. Does not read or save the chosen
// language (locale_store.hpp) nor touch the interface (locale_plugin.hpp).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/result.hpp"
#include "src/base/text.hpp"
#include "src/locale/locale_fluent.hpp"

namespace orvix::launcher::locale {

/// An interface language; the order is that of every table indexed by language.
enum class Language : std::uint8_t { English, PortugueseBr, Spanish, French, Dutch, Japanese };

/// How many interface languages there are.
inline constexpr std::size_t k_language_count = 6;

/// Every language, in table order.
inline constexpr std::array<Language, k_language_count> k_languages{Language::English, Language::PortugueseBr,
                                                                    Language::Spanish, Language::French,
                                                                    Language::Dutch,   Language::Japanese};

/// The language's BCP 47 tag ("en", "pt-BR", "es", "fr", "nl", "ja"): the catalogue's name, the
/// saved-language file's content and the language the server is told.
std::string_view code(Language language);

/// The language whose code `text` is, after trimming Unicode white space and ignoring ASCII
/// letter case ("pt-br" and " PT-BR\n" give `PortugueseBr`); none for anything else.
std::optional<Language> parse_language(std::string_view text);

/// The current language as worker threads see it (English until something sets it).
Language active_language();

/// Sets the process-wide current language. Meant for the main thread; readers on other threads
/// may see the previous language for a moment.
void set_active_language(Language language);

/// The six catalogue texts, in `Language` order.
using CatalogueSources = std::array<std::string_view, k_language_count>;

/// The catalogues compiled into the executable from assets/locales.
const CatalogueSources& embedded_catalogues();

/// One parsed catalogue per language, with the fallback to English. Immutable once built, so
/// one instance serves any number of threads.
class LocaleBundles {
 public:
  /// Parses the six texts. Syntax errors and duplicated keys are logged at WARN
  /// ("Invalid {}.ftl: {}", "Duplicated keys in {}.ftl: {}") and never stop the build.
  explicit LocaleBundles(const CatalogueSources& sources);

  /// The key's text in `language`, else in English, else the key itself (with a WARN
  /// "Missing translation: {}"). Formatting errors are logged as "Translation errors in {} ({}):
  /// {}" with the key and the code of the catalogue used; the text is still returned.
  [[nodiscard]] std::string translate(Language language, std::string_view key, const base::Args& args) const;

  /// The parsed catalogue of one language.
  [[nodiscard]] const Catalogue& catalogue(Language language) const {
    return catalogues_[static_cast<std::size_t>(language)];
  }

 private:
  std::vector<Catalogue> catalogues_;
};

/// Builds the process-wide bundles from `sources`. Only the first call in a process has an
/// effect; later ones are discarded and return false.
bool install_catalogues(const CatalogueSources& sources);

/// The process-wide bundles, or null before `install_catalogues`.
const LocaleBundles* installed_bundles();

/// The key's message in the current language, formatted without arguments; the key itself
/// before the catalogues are installed. Never fails; callable from any thread.
std::string translate(std::string_view key);

/// The key's message in the current language, formatted with `args` (a name given twice takes
/// the later value).
std::string translate(std::string_view key, const base::Args& args);

/// The message of a failure value, in the current language. Every translation gives a
/// `base::Error::plain` as its text and translates a message argument (`base::nested`) in the
/// language of the message that holds it.
std::string translate(const base::Error& error);

/// The key's message in `language`, formatted with `args`, with the same fallbacks. Systems
/// translate with this and the language of `CurrentLanguage`: the process-wide copy follows the
/// resource only at the next synchronisation, so a text made in the frame of a change would
/// otherwise come out in the language before.
std::string translate_in(Language language, std::string_view key, const base::Args& args = {});
/// The message of a failure value in `language`: how the screen shows a worker's failure.
std::string translate_in(Language language, const base::Error& error);

/// Same as `translate(key, args)`; the name other modules use for a call with arguments.
inline std::string translate_with_args(std::string_view key, const base::Args& args) {
  return translate(key, args);
}

}  // namespace orvix::launcher::locale
