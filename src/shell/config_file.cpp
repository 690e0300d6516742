/*
 * Finds a configuration file, parses it line by line and puts its definitions into the process
 * environment. load_config_file picks the candidate and reads it within a size limit, parse_dotenv
 * turns the text into name and value pairs, and apply_to_environment sets those the environment
 * lacks. The small parsers each take the rest of one line and give nothing when it is malformed,
 * which ends the parsing but keeps the pairs already collected. Code that reads these variables
 * has to run after the load.
 */
#include "src/shell/config_file.hpp"

#include <unistd.h>

#include <cstdlib>

#include "orvix/engine/log.hpp"
#include "src/base/small_files.hpp"
#include "src/base/text.hpp"

namespace orvix::launcher::shell {
namespace {

constexpr std::string_view k_bom = "\xEF\xBB\xBF";
// A configuration file is a handful of lines; anything far larger is not one.
constexpr std::size_t k_max_file_size = 1 << 20;

auto logger() { return orvix::log::get("orvix_launcher::core::config"); }

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view skip_blanks(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  return s;
}

bool is_name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
// Digits and dots are accepted after the first character only, so "a.1" is a name and "1a" is not.
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9') || c == '.'; }

// What may follow a closing quote: nothing, blanks, or blanks and a comment.
bool only_comment_left(std::string_view rest) {
  const std::string_view after = skip_blanks(rest);
  // The sizes differ only when a blank was skipped, so 'x' # note is accepted while 'x'# note
  // makes the line malformed.
  return after.empty() || (after.front() == '#' && after.size() < rest.size());
}

std::optional<std::string> parse_single_quoted(std::string_view s) {
  // The first quote ends the value, since a backslash has no meaning here; a single-quoted value
  // therefore cannot contain a single quote.
  const auto end = s.find('\'');
  if (end == std::string_view::npos || !only_comment_left(s.substr(end + 1))) return std::nullopt;
  return std::string(s.substr(0, end));
}

std::optional<std::string> parse_double_quoted(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    // An escaped quote is consumed together with its backslash further down, so a quote seen here
    // closes the value.
    if (c == '"') {
      if (!only_comment_left(s.substr(i + 1))) return std::nullopt;
      return out;
    }
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    // Steps onto the escaped character, which the loop's own increment then passes; a backslash
    // that ends the line has nothing to escape.
    if (++i == s.size()) return std::nullopt;
    switch (s[i]) {
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case '\\': out.push_back('\\'); break;
      case '"': out.push_back('"'); break;
      // An unknown escape such as \r rejects the whole definition instead of keeping the
      // backslash.
      default: return std::nullopt;
    }
  }
  return std::nullopt;  // no closing quote on this line
}

// Expects leading blanks to be gone already. The scan starts at index 1, so a "#" in first place
// belongs to the value: "A= # b" gives "# b", while "A=x#y # z" gives "x#y".
std::string parse_unquoted(std::string_view s) {
  // A comment starts at a "#" that follows a blank; a "#" inside a word is part of the value.
  for (std::size_t i = 1; i < s.size(); ++i)
    if (s[i] == '#' && is_blank(s[i - 1])) {
      s = s.substr(0, i);
      break;
    }
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// One definition, or nothing when the line is malformed.
std::optional<std::pair<std::string, std::string>> parse_definition(std::string_view line) {
  std::string_view s = skip_blanks(line);
  // The blank after the word decides: "export A=1" defines A, whereas "export=1" defines a
  // variable called "export".
  if (s.starts_with("export") && s.size() > 6 && is_blank(s[6])) s = skip_blanks(s.substr(6));
  std::size_t n = 0;
  if (s.empty() || !is_name_start(s.front())) return std::nullopt;
  while (n < s.size() && is_name_char(s[n])) ++n;
  std::string name(s.substr(0, n));
  s = skip_blanks(s.substr(n));
  if (s.empty() || s.front() != '=') return std::nullopt;
  s = skip_blanks(s.substr(1));
  std::optional<std::string> value;
  if (!s.empty() && s.front() == '\'')
    value = parse_single_quoted(s.substr(1));
  else if (!s.empty() && s.front() == '"')
    value = parse_double_quoted(s.substr(1));
  else
    value = parse_unquoted(s);
  // The environment cannot hold a NUL byte.
  if (!value || value->find('\0') != std::string::npos) return std::nullopt;
  return std::pair{std::move(name), std::move(*value)};
}

}  // namespace

DotenvContent parse_dotenv(std::string_view text) {
  DotenvContent out;
  if (text.starts_with(k_bom)) text.remove_prefix(k_bom.size());
  std::size_t number = 0;
  while (!text.empty()) {
    // Counted before any line is skipped, so blank and comment lines are included in the number
    // reported.
    ++number;
    const auto eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
    // Drops the carriage return of a CRLF ending, which would otherwise stay at the end of an
    // unquoted value.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!base::is_valid_utf8(line)) {
      out.malformed_line = number;
      return out;
    }
    // The trimmed text serves only this test; parse_definition gets the line as it stands and
    // skips just spaces and tabs.
    const std::string_view content = base::trim_white_space(line);
    if (content.empty() || content.front() == '#') continue;
    auto def = parse_definition(line);
    if (!def) {
      out.malformed_line = number;
      return out;
    }
    out.variables.push_back(std::move(*def));
  }
  return out;
}

void apply_to_environment(const DotenvContent& content) {
  for (const auto& [name, value] : content.variables) {
    // Looked up afresh for each pair, so a name set by an earlier pair counts as held: "A=1"
    // followed by "A=2" leaves 1. A held value that is not valid UTF-8 is overwritten.
    const char* current = std::getenv(name.c_str());
    if (current && base::is_valid_utf8(current)) continue;
    ::setenv(name.c_str(), value.c_str(), 1);
  }
}

std::optional<std::filesystem::path> load_config_file(const std::optional<std::filesystem::path>& folder,
                                                      bool quiet) {
  const auto log = quiet ? orvix::log::get("orvix_launcher::core::config::quiet") : logger();
  // The level is turned off on a logger with a name of its own, not on the one used for ordinary
  // loads.
  if (quiet) log->set_level(spdlog::level::off);
  std::optional<std::filesystem::path> chosen;
  if (folder) {
    for (const auto name : k_config_file_names) {
      std::error_code ec;
      const auto candidate = *folder / name;
      // The error-code overload reports a failed lookup as false instead of throwing, so the next
      // candidate is tried.
      if (std::filesystem::is_regular_file(candidate, ec)) {
        chosen = candidate;
        break;
      }
    }
  }
  if (!chosen) {
    log->warn("config file not found, using default values");
    return std::nullopt;
  }
  // The choice is final by now: if this file fails to read, the other candidate is not tried.
  const auto data = base::read_bounded_file(*chosen, k_max_file_size);
  // Nothing of a file that could not be read applies, and the log must not say it loaded.
  if (!data && data.error().failure == base::ReadFailure::TooLarge) {
    log->warn("config file {} is larger than 1 MiB and was ignored, using default values",
                   chosen->string());
    return std::nullopt;
  }
  if (!data) {
    log->warn("config file {} could not be read ({}), using default values", chosen->string(),
                   data.error().text());
    return std::nullopt;
  }
  apply_to_environment(parse_dotenv(*data));
  log->info("Loaded config from {}", chosen->string());
  return chosen;
}

}  // namespace orvix::launcher::shell
