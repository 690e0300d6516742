/*
 * Parses JSON with repeated keys refused, and reads typed fields out of the result with messages
 * naming the field. The parser sends events to `StrictBuilder`, which grows the document under
 * `root`; any callback that returns false ends the parse and leaves its reason in `error`. The
 * field readers share one lookup and one wording for type errors, and differ in how they treat a
 * missing or null field.
 */
#include "src/games/strict_json.hpp"

#include <limits>
#include <vector>

namespace orvix::launcher::games::json {

namespace {

using nlohmann::json;

// Builds the document like the library's own DOM builder, but remembers each object's keys
// so that a repeated one stops the parse.
class StrictBuilder : public nlohmann::json_sax<json> {
 public:
  json root;
  std::string error;

  bool null() override { return put(json(nullptr)); }
  bool boolean(bool v) override { return put(json(v)); }
  bool number_integer(number_integer_t v) override { return put(json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return put(json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return put(json(v)); }
  bool string(string_t& v) override { return put(json(std::move(v))); }
  bool binary(binary_t& v) override { return put(json::binary(std::move(v))); }
  bool start_object(std::size_t) override { return open(json::object()); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(json::array()); }
  bool end_array() override { return close(); }
  // Runs before the value of the key arrives, so the object holds just the earlier members and
  // finding `k` among them means a repeat. The check is per object: the same key in a nested
  // object is fine.
  bool key(string_t& k) override {
    json* object = stack_.back();
    if (object->contains(k)) {
      error = "duplicate field `" + k + "`";
      return false;
    }
    key_ = std::move(k);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    // The text reaches the player (an invalid manifest is shown in the game panel): the
    // library's "[json.exception.parse_error.101] " tag says nothing to them.
    std::string_view what = ex.what();
    if (what.starts_with("[json.exception.")) {
      if (auto end = what.find("] "); end != std::string_view::npos) what.remove_prefix(end + 2);
    }
    error = what;
    return false;
  }

 private:
  // The open containers, outermost first, as pointers into `root`. They stay valid because a
  // container only gets new elements while it is on top of the stack; by then its earlier children
  // are closed and no pointer to them is left here, so a growing array may move them.
  std::vector<json*> stack_;
  // The key last read, waiting for its value. `place` uses it at once, before a nested object can
  // overwrite it.
  std::string key_;

  // Puts a value where the parse currently stands: as the root if nothing is open, at the end of
  // an open array, or under `key_` in an open object. The returned address is that of the stored
  // value, which `open` needs for the stack.
  json* place(json value) {
    if (stack_.empty()) {
      root = std::move(value);
      return &root;
    }
    json* parent = stack_.back();
    if (parent->is_array()) {
      parent->push_back(std::move(value));
      return &parent->back();
    }
    json& slot = (*parent)[key_];
    slot = std::move(value);
    return &slot;
  }
  bool put(json value) {
    place(std::move(value));
    return true;
  }
  bool open(json value) {
    stack_.push_back(place(std::move(value)));
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }
};

const json* member(const json& object, std::string_view key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::string wrong_type(std::string_view key, std::string_view expected, const json& got) {
  return "invalid type: " + type_text(got) + ", expected " + std::string(expected) + " for field `" +
         std::string(key) + "`";
}

}  // namespace

Expected<json, std::string> parse_strict(std::string_view text) {
  StrictBuilder builder;
  // The final true makes text after the document an error, so "{} x" is refused.
  bool ok = json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true);
  if (!ok) return unexpected(builder.error.empty() ? std::string("invalid JSON") : builder.error);
  return std::move(builder.root);
}

std::string type_text(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::string: return "a string";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "an integer";
    case json::value_t::number_float: return "a floating-point number";
    case json::value_t::array: return "an array";
    case json::value_t::object: return "an object";
    default: return "a value";
  }
}

Expected<std::string, std::string> as_string(const json& value, std::string_view what) {
  if (!value.is_string()) return unexpected(wrong_type(what, "a string", value));
  return value.get<std::string>();
}

// The library reports unsigned numbers as integers too, and its parser stores non-negative ones as
// unsigned. Negative values therefore take the first branch, and the second checks the upper
// limit: 9223372036854775807 passes, one more is a type error.
Expected<std::int64_t, std::string> as_i64(const json& value, std::string_view what) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned() && value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
    return static_cast<std::int64_t>(value.get<std::uint64_t>());
  }
  return unexpected(wrong_type(what, "a signed 64-bit integer", value));
}

Expected<std::string, std::string> required_string(const json& object, std::string_view key) {
  const json* v = member(object, key);
  if (!v) return unexpected("missing field `" + std::string(key) + "`");
  return as_string(*v, key);
}

// A null counts as a missing field here, unlike in the number and boolean readers below, where it
// is a type error.
Expected<std::optional<std::string>, std::string> optional_string(const json& object, std::string_view key) {
  const json* v = member(object, key);
  if (!v || v->is_null()) return std::optional<std::string>();
  auto s = as_string(*v, key);
  if (!s) return unexpected(std::move(s.error()));
  return std::optional<std::string>(std::move(*s));
}

Expected<std::optional<std::uint64_t>, std::string> optional_u64(const json& object, std::string_view key) {
  const json* v = member(object, key);
  if (!v) return std::optional<std::uint64_t>();
  // Strict about the stored kind: 5 passes, while -5 is held as signed and 5.0 as floating point,
  // so both are refused.
  if (!v->is_number_unsigned()) return unexpected(wrong_type(key, "an unsigned 64-bit integer", *v));
  return std::optional<std::uint64_t>(v->get<std::uint64_t>());
}

// Takes its range rule from `as_i64`; only a missing key gives an empty result.
Expected<std::optional<std::int64_t>, std::string> optional_i64(const json& object, std::string_view key) {
  const json* v = member(object, key);
  if (!v) return std::optional<std::int64_t>();
  auto n = as_i64(*v, key);
  if (!n) return unexpected(std::move(n.error()));
  return std::optional<std::int64_t>(*n);
}

// No conversion takes place, so 0, 1 and "true" are type errors. The empty result lets callers
// tell a missing field from false.
Expected<std::optional<bool>, std::string> optional_bool(const json& object, std::string_view key) {
  const json* v = member(object, key);
  if (!v) return std::optional<bool>();
  if (!v->is_boolean()) return unexpected(wrong_type(key, "a boolean", *v));
  return std::optional<bool>(v->get<bool>());
}

}  // namespace orvix::launcher::games::json
