// A JSON reader for documents we must not misread: a member given twice is an error, not the
// last value silently winning. Owns parsing and typed member access with precise error texts;
// does not know any document's meaning.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orvix/expected.hpp"

namespace orvix::launcher::games::json {

/// Parses `text` as one JSON value followed by nothing but white space; an object holding a
/// key twice is refused with "duplicate field `KEY`".
Expected<nlohmann::json, std::string> parse_strict(std::string_view text);

/// Typed reads of one member of an object: the member's value, nothing when it is absent (or
/// null, for the optional forms), or an error naming the member.
Expected<std::string, std::string> required_string(const nlohmann::json& object, std::string_view key);
Expected<std::optional<std::string>, std::string> optional_string(const nlohmann::json& object, std::string_view key);
Expected<std::optional<std::uint64_t>, std::string> optional_u64(const nlohmann::json& object, std::string_view key);
Expected<std::optional<std::int64_t>, std::string> optional_i64(const nlohmann::json& object, std::string_view key);
Expected<std::optional<bool>, std::string> optional_bool(const nlohmann::json& object, std::string_view key);

/// The JSON type name used in error texts ("a string", "an integer", ...).
std::string type_text(const nlohmann::json& value);

/// Reads a JSON value as a string, or an error naming `what`.
Expected<std::string, std::string> as_string(const nlohmann::json& value, std::string_view what);
/// Reads a JSON value as a signed 64-bit integer, or an error naming `what`.
Expected<std::int64_t, std::string> as_i64(const nlohmann::json& value, std::string_view what);

}  // namespace orvix::launcher::games::json
