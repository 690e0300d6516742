/*
 * Turns message keys into text in one of six interface languages. `install_catalogues` parses the
 * sources and publishes the result through an atomic pointer; the free translation functions load
 * that pointer, choose a language and hand over to `LocaleBundles::translate`. Until the pointer
 * is set, a non-empty key comes back unchanged. The current language is a separate atomic, so
 * changing it affects later lookups without touching the catalogues.
 */
#include "src/locale/locale.hpp"

#include <algorithm>
#include <atomic>
#include <memory>

#include "orvix/engine/log.hpp"

// The catalogues of assets/locales, compiled in by the build (cmake/embed_files.cmake).
namespace orvix::embedded {
extern const unsigned char k_catalogue_en[], k_catalogue_pt_BR[], k_catalogue_es[], k_catalogue_fr[],
    k_catalogue_nl[], k_catalogue_ja[];
// The arrays are declared without bounds, so `sizeof` cannot measure them here and each length
// needs a symbol of its own.
extern const std::size_t k_catalogue_en_size, k_catalogue_pt_BR_size, k_catalogue_es_size,
    k_catalogue_fr_size, k_catalogue_nl_size, k_catalogue_ja_size;
}  // namespace orvix::embedded

namespace orvix::launcher::locale {
namespace {

// Indexed by the value of `Language`, so the order must match the enum. An entry left out would
// compile and become an empty code.
constexpr std::array<std::string_view, k_language_count> k_codes{"en", "pt-BR", "es", "fr", "nl", "ja"};

const auto& logger() {
  static const auto l = orvix::log::get("orvix_launcher::core::locale");
  return l;
}

// Written by the main thread only; a relaxed byte is enough since readers tolerate a stale value.
std::atomic<std::uint8_t> g_active_language{0};

// Set once and never freed: worker threads may still translate while the process exits.
std::atomic<const LocaleBundles*> g_bundles{nullptr};

// Folds only A to Z; other bytes must match exactly, and the C locale plays no part.
bool iequals_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string join(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (const auto& i : items) {
    if (!out.empty()) out += sep;
    out += i;
  }
  return out;
}

}  // namespace

std::string_view code(Language language) {
  const auto i = static_cast<std::size_t>(language);
  // A value outside the enum gives "en" instead of reading past the table.
  return i < k_codes.size() ? k_codes[i] : k_codes[0];
}

std::optional<Language> parse_language(std::string_view text) {
  const std::string_view t = base::trim_white_space(text);
  // The whole code must match: "PT-br" is found, "pt" alone is not.
  for (const Language l : k_languages)
    if (iequals_ascii(t, code(l))) return l;
  return std::nullopt;
}

Language active_language() {
  const std::uint8_t v = g_active_language.load(std::memory_order_relaxed);
  return v < k_language_count ? static_cast<Language>(v) : Language::English;
}

void set_active_language(Language language) {
  g_active_language.store(static_cast<std::uint8_t>(language), std::memory_order_relaxed);
}

// Catalogues are appended in `k_languages` order, so each one's position equals its enum value;
// `catalogue` indexes by that value without a check.
LocaleBundles::LocaleBundles(const CatalogueSources& sources) {
  catalogues_.reserve(k_language_count);
  for (const Language l : k_languages) {
    Catalogue c = Catalogue::parse(sources[static_cast<std::size_t>(l)]);
    if (!c.errors().empty()) logger()->warn("Invalid {}.ftl: {}", code(l), join(c.errors(), "; "));
    if (!c.duplicates().empty())
      logger()->warn("Duplicated keys in {}.ftl: {}", code(l), join(c.duplicates(), ", "));
    catalogues_.push_back(std::move(c));
  }
}

namespace {

// The text of a `base::Error::plain`, which no catalogue translates.
std::string plain_text(const base::Args& args) {
  // The first argument named "text" wins; without one the result is empty.
  for (const auto& a : args)
    if (a.name == "text") return format_value(a.value);
  return {};
}

}  // namespace

std::string LocaleBundles::translate(Language language, std::string_view key, const base::Args& args) const {
  if (key.empty()) return plain_text(args);
  // Arguments that are messages themselves are translated in the same language first.
  const bool has_nested = std::any_of(args.begin(), args.end(), [](const base::Arg& a) {
    return std::holds_alternative<base::NestedError>(a.value);
  });
  // The arguments are copied only when one holds a nested error. Each such error is replaced by
  // its translated text, or by an empty string if its pointer is null, so the second call finds
  // none left and goes on to the lookup.
  if (has_nested) {
    base::Args resolved = args;
    for (auto& a : resolved)
      if (const auto* n = std::get_if<base::NestedError>(&a.value))
        a.value = n->error ? translate(language, n->error->key, n->error->args) : std::string();
    return translate(language, key, resolved);
  }
  // Follows the catalogue that supplied the pattern, so a formatting warning names English when
  // the fallback was taken.
  Language used = language;
  const Pattern* pattern = catalogue(language).find(key);
  if (!pattern) {
    used = Language::English;
    pattern = catalogue(used).find(key);
  }
  if (!pattern) {
    logger()->warn("Missing translation: {}", key);
    return std::string(key);
  }
  // A single literal element needs no formatting, so the arguments are not looked at.
  if (pattern->elements.size() == 1 && !pattern->elements[0].is_variable) return pattern->elements[0].text;
  std::vector<std::string> errors;
  std::string text = format_pattern(*pattern, args, errors);
  if (!errors.empty())
    logger()->warn("Translation errors in {} ({}): {}", key, code(used), join(errors, "; "));
  return text;
}

bool install_catalogues(const CatalogueSources& sources) {
  // Spares a late call the parsing. Two threads may both pass this test; the exchange below then
  // lets one win, and the loser's bundles are freed by its `unique_ptr`.
  if (g_bundles.load(std::memory_order_acquire)) return false;
  auto fresh = std::make_unique<LocaleBundles>(sources);
  const LocaleBundles* expected = nullptr;
  if (!g_bundles.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel)) return false;
  // From here the global pointer owns the bundles; giving them up before the exchange succeeded
  // would leak the loser's.
  fresh.release();
  return true;
}

// The acquire pairs with the releasing exchange in `install_catalogues`, so a reader that sees the
// pointer also sees fully built catalogues.
const LocaleBundles* installed_bundles() { return g_bundles.load(std::memory_order_acquire); }

std::string translate(std::string_view key) { return translate(key, base::Args{}); }

std::string translate(std::string_view key, const base::Args& args) {
  const LocaleBundles* bundles = installed_bundles();
  // Before installation a plain error still shows its text, since its empty key would say nothing.
  if (!bundles) return key.empty() ? plain_text(args) : std::string(key);
  return bundles->translate(active_language(), key, args);
}

std::string translate(const base::Error& error) { return translate(error.key, error.args); }

std::string translate_in(Language language, std::string_view key, const base::Args& args) {
  const LocaleBundles* bundles = installed_bundles();
  if (!bundles) return key.empty() ? plain_text(args) : std::string(key);
  return bundles->translate(language, key, args);
}

std::string translate_in(Language language, const base::Error& error) {
  return translate_in(language, error.key, error.args);
}

const CatalogueSources& embedded_catalogues() {
  using namespace embedded;
  auto text = [](const unsigned char* bytes, std::size_t size) {
    return std::string_view(reinterpret_cast<const char*>(bytes), size);
  };
  // The order must follow `Language`, because `LocaleBundles` picks each source by enum value. The
  // views point into the embedded arrays, which last as long as the process.
  static const CatalogueSources sources{
      text(k_catalogue_en, k_catalogue_en_size), text(k_catalogue_pt_BR, k_catalogue_pt_BR_size),
      text(k_catalogue_es, k_catalogue_es_size), text(k_catalogue_fr, k_catalogue_fr_size),
      text(k_catalogue_nl, k_catalogue_nl_size), text(k_catalogue_ja, k_catalogue_ja_size)};
  return sources;
}

}  // namespace orvix::launcher::locale
