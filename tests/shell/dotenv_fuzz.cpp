// Fuzz entry of the configuration file reader. Whatever the text, reading stops at a line
// within it; every variable read has a proper name and a value the environment can hold, and
// writing the variables back out in double quotes reads back as the same variables. Its seed
// corpus is tests/fixtures/dotenv.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "src/shell/config_file.hpp"
#include "src/base/text.hpp"

namespace oc = orvix::launcher::shell;

namespace {

bool proper_name(std::string_view name) {
  if (name.empty()) return false;
  const char first = name.front();
  if (!((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z') || first == '_')) return false;
  for (const char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

std::string double_quoted(std::string_view value) {
  std::string out = "\"";
  for (const char c : value) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      default: out.push_back(c);
    }
  }
  return out + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;  // the file is a handful of lines; longer inputs only cost time
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto content = oc::parse_dotenv(text);
  std::size_t lines = 0;
  for (std::size_t i = 0; i < size; ++i) lines += text[i] == '\n';
  if (content.malformed_line && (*content.malformed_line == 0 || *content.malformed_line > lines + 1)) __builtin_trap();
  std::string written;
  for (const auto& [name, value] : content.variables) {
    if (!proper_name(name) || value.find('\0') != std::string::npos ||
        !orvix::launcher::base::is_valid_utf8(value))
      __builtin_trap();
    written += name + "=" + double_quoted(value) + "\n";
  }
  const auto again = oc::parse_dotenv(written);
  if (again.malformed_line || again.variables != content.variables) __builtin_trap();
  return 0;
}
