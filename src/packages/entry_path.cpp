#include "src/packages/entry_path.hpp"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "src/base/text.hpp"

namespace orvix::launcher::packages {

namespace {

// Code page 437's characters for the bytes 0x80 to 0xFF, the reading of a name without the UTF-8
// flag that Python's zipfile (and the format's original text) gives.
constexpr char32_t k_code_page_437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

std::string code_page_437_text(std::string_view raw) {
  std::string text;
  for (unsigned char c : raw) {
    const char32_t u = c < 0x80 ? c : k_code_page_437[c - 0x80];
    if (u < 0x80) {
      text += static_cast<char>(u);
    } else if (u < 0x800) {
      text += static_cast<char>(0xC0 | (u >> 6));
      text += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      text += static_cast<char>(0xE0 | (u >> 12));
      text += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return text;
}

// The name in normalization form C: bsdtar composes names, so two spellings of one text are one
// file there. Nothing when the name is not UTF-8 or cannot be normalized.
std::optional<std::string> composed(std::string_view name) {
  if (!base::is_valid_utf8(name)) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return std::nullopt;
  icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
  icu::UnicodeString normal = nfc->normalize(text, status);
  if (U_FAILURE(status)) return std::nullopt;
  std::string out;
  normal.toUTF8String(out);
  return out;
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A first part such as "c:" or "C:name", which tools that know drives strip.
bool has_drive_prefix(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z'));
}

// A control character other than NUL (a NUL makes the name leave, refused where it is unpacked).
bool has_control(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return (c > 0 && c < 0x20) || c == 0x7F; });
}

// A ".." part in a name that stays inside: some tools drop the part, others apply it.
bool has_inner_climb(std::string_view name) {
  if (name_leaves(name)) return false;
  const std::string with_slashes = "/" + std::string(name) + "/";
  return with_slashes.find("/../") != std::string::npos;
}

// Why a common reader places `name` elsewhere than its parts say; empty when none does.
std::string misread(std::string_view name) {
  if (name.find('\\') != std::string_view::npos)
    return "has a backslash in its name, which some tools take for a separator";
  if (has_drive_prefix(name)) return "has a drive prefix in its name, which some tools strip";
  if (has_control(name)) return "has a control character in its name, which some tools drop";
  if (has_inner_climb(name)) return "has a \"..\" part in its name, which some tools drop and others apply";
  return {};
}

}  // namespace

WalkedName walk_name(std::string_view text, std::vector<std::string> start) {
  WalkedName walked{std::move(start), false};
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t slash = std::min(text.find('/', at), text.size());
    const std::string_view part = text.substr(at, slash - at);
    if (part == "..") {
      if (!walked.parts.empty() && walked.parts.back() != "..") {
        walked.parts.pop_back();
      } else {
        walked.above = true;
        walked.parts.emplace_back(part);
      }
    } else if (!part.empty() && part != ".") {
      walked.parts.emplace_back(part);
    }
    at = slash + 1;
  }
  return walked;
}

std::string joined_parts(const std::vector<std::string>& parts) {
  std::string text;
  for (const auto& part : parts) {
    if (!text.empty()) text += '/';
    text += part;
  }
  return text;
}

bool name_leaves(std::string_view name) {
  return name.find('\0') != std::string_view::npos || name.starts_with('/') || walk_name(name).above;
}

Expected<EntryPath, std::string> entry_path(std::string_view raw, const std::optional<std::string>& unicode,
                                            std::uint16_t flags, std::uint8_t host) {
  if ((flags & k_flag_utf8_name) && !base::is_valid_utf8(raw))
    return unexpected(std::string("is flagged as a UTF-8 name but is not UTF-8"));
  // Tools read such bytes each in their own code page (Python as code page 437, unzip otherwise).
  if (!unicode && !base::is_valid_utf8(raw))
    return unexpected(std::string("has a name that is not UTF-8 and no Unicode Path field that names it"));
  // Without the flag, Python reads every name in code page 437 and unzip a DOS host's in that
  // host's: only Info-ZIP's UTF-8 names from a Unix host are read alike by all but Python, whose
  // reading the tools' own check names as the one exception.
  constexpr std::uint8_t k_unix = 3;
  if (host != k_unix && !unicode && !(flags & k_flag_utf8_name) && !is_ascii(raw))
    return unexpected(
        std::string("has a name beyond ASCII from a host other than Unix without the UTF-8 flag"));
  for (std::string_view name : {raw, unicode ? std::string_view(*unicode) : raw}) {
    if (auto reason = misread(name); !reason.empty()) return unexpected(std::move(reason));
  }
  EntryPath path;
  path.name = unicode ? *unicode : std::string(raw);
  path.parts = walk_name(path.name).parts;
  path.folder = path.name.ends_with('/');
  path.leaves = name_leaves(path.name);
  return path;
}

std::vector<std::string> entry_places(std::string_view raw, const EntryPath& path, std::uint16_t flags) {
  std::vector<std::string> places{joined_parts(path.parts)};
  auto add = [&](std::string_view name) {
    std::string place = joined_parts(walk_name(name).parts);
    if (std::find(places.begin(), places.end(), place) == places.end()) places.push_back(std::move(place));
  };
  if (raw != path.name) add(raw);
  if (!(flags & k_flag_utf8_name) && !is_ascii(raw)) add(code_page_437_text(raw));
  const std::size_t readings = places.size();
  for (std::size_t i = 0; i < readings; ++i)
    if (auto normal = composed(places[i])) add(*normal);
  return places;
}

}  // namespace orvix::launcher::packages
