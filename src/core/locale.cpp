/*
 * Holds the message catalogues of the process and the active language, and turns message keys into
 * text. install_catalogues parses the sources and publishes the result once through an atomic
 * pointer; the free translate functions then read that pointer and the active language on each
 * call. Lookup falls back from the requested language to English and then to the key itself, so
 * callers get a string even before installation. The UTF-8 helpers above that part serve the
 * parsing of language codes and can be called on their own.
 */
#include "src/core/locale.hpp"

#include <atomic>
#include <memory>

#include "orvix/engine/log.hpp"

namespace orvix::launcher::core {
namespace {

// Indexed by the numeric value of Language, so the order here must follow that of the enum.
constexpr std::array<std::string_view, k_language_count> k_codes{"en", "pt-BR", "es", "fr", "nl", "ja"};

// The function-local static is created on first use, which keeps it independent of the
// initialization order of other globals.
const auto& logger() {
  static const auto l = orvix::log::get("orvix_launcher::core::locale");
  return l;
}

// Written by the main thread only; a relaxed byte is enough since readers tolerate a stale value.
std::atomic<std::uint8_t> g_active_language{0};

// Set once and never freed: worker threads may still translate while the process exits.
std::atomic<const LocaleBundles*> g_bundles{nullptr};

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Decodes the UTF-8 sequence starting at `p`; `len` gets its length (1 for a stray byte).
char32_t decode_at(std::string_view s, std::size_t p, std::size_t& len) {
  const auto b = static_cast<unsigned char>(s[p]);
  // The count of leading one bits gives the length; 0 marks a continuation byte or a byte from F8
  // up.
  std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || p + n > s.size()) {
    len = 1;
    return 0xFFFD;
  }
  // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
  // 0x07 for four.
  char32_t c = n == 1 ? b : b & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    const auto cb = static_cast<unsigned char>(s[p + i]);
    if ((cb & 0xC0) != 0x80) {
      len = 1;
      return 0xFFFD;
    }
    c = (c << 6) | (cb & 0x3F);
  }
  len = n;
  return c;
}

// Start of the UTF-8 sequence that ends just before `end`.
std::size_t previous_start(std::string_view s, std::size_t end) {
  // `end` must be above 0. The walk covers at most four bytes, the longest sequence, and may stop
  // on a continuation byte if the text is malformed.
  std::size_t p = end - 1;
  while (p > 0 && end - p < 4 && (static_cast<unsigned char>(s[p]) & 0xC0) == 0x80) --p;
  return p;
}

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

// The separator depends on the output so far, so empty items at the front add none: "" and "a"
// give "a".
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
  return i < k_codes.size() ? k_codes[i] : k_codes[0];
}

std::string_view trim_unicode_space(std::string_view text) {
  std::size_t begin = 0, end = text.size(), len = 0;
  while (begin < end && is_white_space(decode_at(text, begin, len))) begin += len;
  while (end > begin) {
    const std::size_t p = previous_start(text, end);
    // previous_start knows nothing of `begin` and can step behind it in malformed text. For E3 80
    // 80 80 the first loop removes U+3000, then the walk from the stray last byte returns to 0;
    // without the first test the range would turn inside out.
    if (p < begin || !is_white_space(decode_at(text, p, len)) || p + len != end) break;
    end = p;
  }
  return text.substr(begin, end - begin);
}

bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    char32_t c = 0;
    if (b < 0x80) {
      n = 1, c = b;
    } else if ((b >> 5) == 0x6) {
      n = 2, c = b & 0x1F;
    } else if ((b >> 4) == 0xE) {
      n = 3, c = b & 0x0F;
    } else if ((b >> 3) == 0x1E) {
      n = 4, c = b & 0x07;
    } else {
      return false;
    }
    // Checked before the loop, so a sequence cut off at the end of the text is not read past its
    // last byte.
    if (i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      const auto cb = static_cast<unsigned char>(s[i + k]);
      if ((cb & 0xC0) != 0x80) return false;
      c = (c << 6) | (cb & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr char32_t k_min[] = {0, 0, 0x80, 0x800, 0x10000};
    // `k_min` is indexed by sequence length. C0 AF decodes to 0x2F, below the two-byte minimum
    // 0x80, and is refused as overlong.
    if (c < k_min[n] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return false;
    i += n;
  }
  return true;
}

// Compares the whole code without regard to ASCII case: " PT-br " matches "pt-BR", while "pt"
// alone gives nothing.
std::optional<Language> parse_language(std::string_view text) {
  const std::string_view t = trim_unicode_space(text);
  for (const Language l : k_languages)
    if (iequals_ascii(t, code(l))) return l;
  return std::nullopt;
}

Language active_language() {
  const std::uint8_t v = g_active_language.load(std::memory_order_relaxed);
  // The range check keeps a byte outside the enum from becoming a Language; such a byte reads as
  // English.
  return v < k_language_count ? static_cast<Language>(v) : Language::English;
}

void set_active_language(Language language) {
  g_active_language.store(static_cast<std::uint8_t>(language), std::memory_order_relaxed);
}

// Faults in a catalogue are logged but do not stop loading. It is stored regardless, which keeps
// the positions in `catalogues_` in step with `k_languages`.
LocaleBundles::LocaleBundles(const CatalogueSources& sources) {
  catalogues_.reserve(k_language_count);
  for (const Language l : k_languages) {
    Catalogue c = Catalogue::parse(sources[static_cast<std::size_t>(l)]);
    if (!c.errors().empty()) logger()->warn("Invalid {}.ftl: {}", code(l), join(c.errors(), "; "));
    if (!c.duplicates().empty()) logger()->warn("Duplicated keys in {}.ftl: {}", code(l), join(c.duplicates(), ", "));
    catalogues_.push_back(std::move(c));
  }
}

std::string LocaleBundles::translate(Language language, std::string_view key, const Args& args) const {
  Language used = language;
  const Pattern* pattern = catalogue(language).find(key);
  if (!pattern) {
    // `used` follows the fallback so that a formatting warning below names the language whose
    // pattern was really formatted.
    used = Language::English;
    pattern = catalogue(used).find(key);
  }
  if (!pattern) {
    logger()->warn("Missing translation: {}", key);
    return std::string(key);
  }
  // A pattern of one literal piece needs no arguments, so it skips formatting.
  if (pattern->elements.size() == 1 && !pattern->elements[0].is_variable) return pattern->elements[0].text;
  std::vector<std::string> errors;
  std::string text = format_pattern(*pattern, args, errors);
  // Formatting errors are only logged; the text produced is still returned.
  if (!errors.empty()) logger()->warn("Translation errors in {} ({}): {}", key, code(used), join(errors, "; "));
  return text;
}

bool install_catalogues(const CatalogueSources& sources) {
  // An early exit that spares the parsing when catalogues are already in place. It does not settle
  // a race; the exchange below does.
  if (g_bundles.load(std::memory_order_acquire)) return false;
  auto fresh = std::make_unique<LocaleBundles>(sources);
  const LocaleBundles* expected = nullptr;
  // One caller wins the exchange. A loser returns false and its `fresh` frees the bundles it
  // built. The release half makes the finished catalogues visible to threads that load the pointer
  // with acquire.
  if (!g_bundles.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel)) return false;
  // Ownership has passed to `g_bundles`; without this the destructor would free bundles that
  // readers already use.
  fresh.release();
  return true;
}

// Null until installation succeeds; after that the pointer stays valid for the life of the
// process.
const LocaleBundles* installed_bundles() { return g_bundles.load(std::memory_order_acquire); }

std::string translate(std::string_view key) { return translate(key, Args{}); }

std::string translate(std::string_view key, const Args& args) {
  const LocaleBundles* bundles = installed_bundles();
  // Before installation the key stands in for the text, and nothing is logged.
  if (!bundles) return std::string(key);
  return bundles->translate(active_language(), key, args);
}

std::string translate(const Error& error) { return translate(error.key, error.args); }

}  // namespace orvix::launcher::core
