/*
 * Parses JSON text into a tree of `Value`s that remember their positions, reads typed values out
 * of that tree, and writes compact JSON objects. The parser is a recursive descent over one text:
 * `value` picks a step by the next character, each successful step leaves the cursor just past
 * what it took, and the first fault ends the whole parse. On the finished tree, the `read_`
 * functions and `record_fields` fail with a position, while the accessors in `document` fail with
 * a text naming the field. String values are decoded into, and written through, `SecretString`;
 * member names are kept as plain strings.
 */
#include "src/base/strict_json.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <unordered_set>

#include <fmt/format.h>

#include "src/base/text.hpp"

namespace orvix::launcher::base::json {

std::string ReadError::describe(std::string_view record) const {
  return fmt::format("{}: {} at line {} column {}", record, kind, position.line, position.column);
}

// Sign and magnitude are stored apart, so the signed range is judged here: 9223372036854775807
// fits, 9223372036854775808 fits only when negative.
std::optional<std::int64_t> Value::as_int64() const {
  if (kind != Kind::Integer) return std::nullopt;
  constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (!negative) {
    if (magnitude > max) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > max + 1) return std::nullopt;
  // The lowest value has no positive counterpart in 64 bits, so casting first and negating
  // afterwards would not work for it.
  if (magnitude == max + 1) return std::numeric_limits<std::int64_t>::min();
  return -static_cast<std::int64_t>(magnitude);
}

// `-0` is accepted and gives 0; every other negative integer gives nothing.
std::optional<std::uint64_t> Value::as_uint64() const {
  if (kind != Kind::Integer || (negative && magnitude != 0)) return std::nullopt;
  return magnitude;
}

namespace {

// A cursor that runs over the text once, so one object serves one `run`. It holds a view of the
// text and a reference to the options, and both must outlive it.
class Parser {
 public:
  Parser(std::string_view text, const ParseOptions& options) : text_(text), options_(options) {}

  Expected<Value, ReadError> run() {
    if (!is_valid_utf8(text_)) return fault("input is not UTF-8");
    skip_space();
    Value v;
    if (auto r = value(v, 0); !r) return unexpected(std::move(r.error()));
    skip_space();
    // The text holds one value and nothing but white space around it: `{} x` fails at the `x`.
    if (at_ < text_.size()) return fault("trailing characters");
    return v;
  }

 private:
  using Step = Expected<Ok, ReadError>;

  // Columns count bytes from 1, not characters: with a line starting at offset 3 and the cursor at
  // 5 the column is 3, and a two-byte character moves it by two.
  [[nodiscard]] Position here() const { return {line_, at_ - line_start_ + 1}; }
  [[nodiscard]] Unexpected<ReadError> fault(std::string kind) const { return {ReadError{std::move(kind), here()}}; }
  [[nodiscard]] bool done() const { return at_ >= text_.size(); }
  // Call only when `done()` is false; there is no bounds check here.
  [[nodiscard]] char peek() const { return text_[at_]; }

  // The one place where lines are counted. That is enough because `string` refuses a raw line
  // break, so a break can only stand between tokens.
  void skip_space() {
    while (!done()) {
      char c = peek();
      if (c == '\n') {
        ++at_;
        ++line_;
        line_start_ = at_;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++at_;
      } else {
        break;
      }
    }
  }

  bool literal(std::string_view word) {
    // `substr` stops at the end of the text, so a word cut short compares unequal. On a mismatch
    // the cursor stays where it was, which the surrogate check in `string` uses for its fault
    // position.
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  // Fills `out` with the value at the cursor; white space before it must already be skipped.
  // `position` is its first byte and `end` the place just past it. What follows is left to the
  // caller, so `nullx` is refused there, not here.
  Step value(Value& out, std::size_t depth) {
    if (done()) return fault("EOF while parsing a value");
    out.position = here();
    Step r = Ok{};
    switch (peek()) {
      case 'n':
        if (!literal("null")) return fault("expected value");
        out.kind = Kind::Null;
        break;
      case 't':
        if (!literal("true")) return fault("expected value");
        out.kind = Kind::Bool, out.boolean = true;
        break;
      case 'f':
        if (!literal("false")) return fault("expected value");
        out.kind = Kind::Bool, out.boolean = false;
        break;
      case '"':
        out.kind = Kind::String;
        r = string(out.text);
        break;
      case '[':
        r = array(out, depth);
        break;
      case '{':
        r = object(out, depth);
        break;
      default:
        // Any other character goes to `number`, which answers "expected value" when it starts no
        // number.
        r = number(out);
        break;
    }
    out.end = here();
    return r;
  }

  // Checks the grammar by hand and adds up the magnitude on the way, then lets `strtod` convert
  // the same text. `out.number` is set in both cases, but the kind is Integer only without
  // fraction or exponent and when the magnitude fits 64 bits.
  Step number(Value& out) {
    std::size_t start = at_;
    auto digit = [&] { return !done() && peek() >= '0' && peek() <= '9'; };
    bool negative = false;
    if (!done() && peek() == '-') ++at_, negative = true;
    if (!digit()) return fault(negative ? "invalid number" : "expected value");
    bool integer = true;
    bool overflow = false;
    std::uint64_t magnitude = 0;
    if (peek() == '0') {
      ++at_;
      // A leading zero must stand alone before any fraction or exponent: `0`, `-0` and `0.5` pass,
      // `01` does not.
      if (digit()) return fault("invalid number");
    } else {
      while (digit()) {
        auto d = static_cast<std::uint64_t>(peek() - '0');
        // Tested before multiplying, as the product itself could wrap. After 1844674407370955161 a
        // digit 5 still fits, giving the largest 64-bit value, while a digit 6 sets `overflow`.
        // The wrapped magnitude is then never used.
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - d) / 10) overflow = true;
        magnitude = magnitude * 10 + d;
        ++at_;
      }
    }
    if (!done() && peek() == '.') {
      integer = false;
      ++at_;
      if (!digit()) return fault("invalid number");
      while (digit()) ++at_;
    }
    if (!done() && (peek() == 'e' || peek() == 'E')) {
      integer = false;
      ++at_;
      if (!done() && (peek() == '+' || peek() == '-')) ++at_;
      if (!digit()) return fault("invalid number");
      while (digit()) ++at_;
    }
    // strtod needs a terminated copy; numbers are never secrets, so a plain string is fine.
    std::string literal_text(text_.substr(start, at_ - start));
    out.number = std::strtod(literal_text.c_str(), nullptr);
    if (integer && !overflow) {
      out.kind = Kind::Integer;
      out.negative = negative;
      out.magnitude = magnitude;
    } else {
      // An integer too long for 64 bits ends here too and becomes a Float. `1e999` converts to
      // infinity and is refused.
      if (!std::isfinite(out.number)) return fault("number out of range");
      out.kind = Kind::Float;
    }
    return Ok{};
  }

  Expected<std::uint32_t, ReadError> hex4() {
    if (text_.size() - at_ < 4) return fault("EOF while parsing a string");
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      char c = peek();
      std::uint32_t d = 0;
      if (c >= '0' && c <= '9') {
        d = static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        d = static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        d = static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return fault("invalid escape");
      }
      v = (v << 4) | d;
      ++at_;
    }
    return v;
  }

  // Splits the code point into groups of six bits behind a lead byte that tells the length: 0x20AC
  // becomes E2 82 AC. Surrogates must not get here; `string` pairs or refuses them first.
  static void append_utf8(orvix::SecretString& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  // Decodes straight into the zeroing buffer: no intermediate copy of a token ever exists.
  Step string(orvix::SecretString& out) {
    ++at_;  // opening quote
    // Start of the plain bytes not copied yet. For `ab\ncd` the first flush copies `ab`, the
    // escape adds a line break, `run` moves behind it, and the closing quote flushes `cd`.
    std::size_t run = at_;
    auto flush = [&] { out.append(text_.substr(run, at_ - run)); };
    while (true) {
      if (done()) return fault("EOF while parsing a string");
      // Unsigned, because where `char` is signed the bytes of a multi-byte character would be
      // negative and pass for control characters below.
      auto c = static_cast<unsigned char>(peek());
      if (c == '"') {
        flush();
        ++at_;
        return Ok{};
      }
      if (c < 0x20) return fault("control character in string");
      if (c != '\\') {
        ++at_;
        continue;
      }
      // Must come before the cursor moves on, or the backslash itself would be copied.
      flush();
      ++at_;
      if (done()) return fault("EOF while parsing a string");
      char e = peek();
      ++at_;
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          auto hi = hex4();
          if (!hi) return unexpected(std::move(hi.error()));
          std::uint32_t cp = *hi;
          // A trailing half is valid only right after a leading one, where the branch below takes
          // it, so one met here has no partner.
          if (cp >= 0xDC00 && cp <= 0xDFFF) return fault("lone trailing surrogate");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (!literal("\\u")) return fault("lone leading surrogate");
            auto lo = hex4();
            if (!lo) return unexpected(std::move(lo.error()));
            if (*lo < 0xDC00 || *lo > 0xDFFF) return fault("lone leading surrogate");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (*lo - 0xDC00);
          }
          append_utf8(out, cp);
          break;
        }
        default:
          return fault("invalid escape");
      }
      run = at_;
    }
  }

  Step array(Value& out, std::size_t depth) {
    // `depth` is the number of arrays and objects around this one. With a limit of 1, `[]` passes
    // and `[[]]` fails. This bounds the recursion through `value`, and with it the use of the call
    // stack.
    if (depth + 1 > options_.max_depth) return fault("recursion limit exceeded");
    out.kind = Kind::Array;
    ++at_;
    skip_space();
    // The empty list is settled before the loop, so that inside it a value is required after every
    // comma and `[1,]` fails.
    if (!done() && peek() == ']') {
      ++at_;
      return Ok{};
    }
    while (true) {
      skip_space();
      // The item is parsed in place. The reference holds because the recursion adds only to the
      // item's own children; the next `emplace_back` here may move it.
      Value& item = out.items.emplace_back();
      if (auto r = value(item, depth + 1); !r) return r;
      skip_space();
      if (done()) return fault("EOF while parsing a list");
      if (peek() == ',') {
        ++at_;
        continue;
      }
      if (peek() == ']') {
        ++at_;
        return Ok{};
      }
      return fault("expected `,` or `]`");
    }
  }

  Step object(Value& out, std::size_t depth) {
    if (depth + 1 > options_.max_depth) return fault("recursion limit exceeded");
    out.kind = Kind::Object;
    std::unordered_set<std::string> names;  // filled only when repeats are refused
    ++at_;
    skip_space();
    if (!done() && peek() == '}') {
      ++at_;
      return Ok{};
    }
    while (true) {
      skip_space();
      if (done()) return fault("EOF while parsing an object");
      if (peek() != '"') return fault("key must be a string");
      Member& m = out.members.emplace_back();
      m.position = here();
      // `string` decodes only into a `SecretString`, so the name passes through one before it is
      // kept as plain text.
      orvix::SecretString key;
      if (auto r = string(key); !r) return r;
      m.name.assign(key.view());
      if (options_.refuse_duplicate_members && !names.insert(m.name).second) {
        return unexpected(ReadError{"duplicate member", m.position, m.name});
      }
      skip_space();
      if (done()) return fault("EOF while parsing an object");
      if (peek() != ':') return fault("expected `:`");
      ++at_;
      skip_space();
      if (auto r = value(m.value, depth + 1); !r) return r;
      skip_space();
      if (done()) return fault("EOF while parsing an object");
      if (peek() == ',') {
        ++at_;
        continue;
      }
      if (peek() == '}') {
        ++at_;
        return Ok{};
      }
      return fault("expected `,` or `}`");
    }
  }

  std::string_view text_;
  const ParseOptions& options_;
  std::size_t at_ = 0;
  std::size_t line_ = 1;
  // Offset of the first byte of the current line; `here` subtracts it from the cursor to get the
  // column.
  std::size_t line_start_ = 0;
};

Unexpected<ReadError> type_fault(const Value& v, std::string_view expected) {
  return {ReadError{fmt::format("invalid type, expected {}", expected), v.position}};
}

}  // namespace

Expected<Value, ReadError> parse(std::string_view text, const ParseOptions& options) {
  return Parser(text, options).run();
}

// Gives one pointer per entry of `fields`, in that order, pointing into `value`, which must
// outlive the result. An array is matched by place and must have exactly as many items as there
// are fields, optional ones included. An object is matched by name: unknown members are passed
// over, and an absent optional field leaves a null pointer.
Expected<std::vector<const Value*>, ReadError> record_fields(const Value& value, std::span<const FieldSpec> fields) {
  std::vector<const Value*> found(fields.size(), nullptr);
  if (value.kind == Kind::Array) {
    if (value.items.size() != fields.size()) {
      return unexpected(ReadError{
          fmt::format("invalid length {}, expected {} elements", value.items.size(), fields.size()), value.end});
    }
    for (std::size_t i = 0; i < fields.size(); ++i) found[i] = &value.items[i];
    return found;
  }
  if (value.kind != Kind::Object) return type_fault(value, "an object or an array");
  for (const Member& m : value.members) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (m.name != fields[i].name) continue;
      // Catches a repeated field even when the parse let duplicates through; repeats of unknown
      // names are not looked at.
      if (found[i] != nullptr) {
        return unexpected(ReadError{fmt::format("duplicate field `{}`", fields[i].name), m.position});
      }
      found[i] = &m.value;
    }
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (found[i] == nullptr && !fields[i].optional) {
      // Reported at the end of the object, the first place where the field is known to be absent.
      // A member that is present with the value `null` counts as found.
      return unexpected(ReadError{fmt::format("missing field `{}`", fields[i].name), value.end});
    }
  }
  return found;
}

Expected<std::int64_t, ReadError> read_i64(const Value& value) {
  if (value.kind != Kind::Integer) return type_fault(value, "i64");
  auto v = value.as_int64();
  // Reached by integers between the signed and the unsigned 64-bit limits. Longer ones were parsed
  // as Float and already failed above as a wrong type.
  if (!v) return unexpected(ReadError{"integer out of range for i64", value.position});
  return *v;
}

Expected<std::int32_t, ReadError> read_i32(const Value& value) {
  if (value.kind != Kind::Integer) return type_fault(value, "i32");
  auto v = value.as_int64();
  // Compared at 64 bits before narrowing, so 2147483648 is refused rather than wrapped.
  if (!v || *v < std::numeric_limits<std::int32_t>::min() || *v > std::numeric_limits<std::int32_t>::max()) {
    return unexpected(ReadError{"integer out of range for i32", value.position});
  }
  return static_cast<std::int32_t>(*v);
}

Expected<bool, ReadError> read_bool(const Value& value) {
  if (value.kind != Kind::Bool) return type_fault(value, "a boolean");
  return value.boolean;
}

Expected<std::string, ReadError> read_string(const Value& value) {
  if (value.kind != Kind::String) return type_fault(value, "a string");
  return std::string(value.text.view());
}

// Returns the text as a `SecretString`, without the plain `std::string` that `read_string` makes.
Expected<orvix::SecretString, ReadError> read_secret(const Value& value) {
  if (value.kind != Kind::String) return type_fault(value, "a string");
  return value.text;
}

// Takes a pointer as `record_fields` yields it: null for an absent optional field, which is
// treated like a JSON `null`. Any other kind than a string is still an error.
Expected<std::optional<std::string>, ReadError> read_optional_string(const Value* value) {
  if (value == nullptr || value->kind == Kind::Null) return std::optional<std::string>();
  auto s = read_string(*value);
  if (!s) return unexpected(std::move(s.error()));
  return std::optional<std::string>(std::move(*s));
}

Expected<std::optional<std::int64_t>, ReadError> read_optional_i64(const Value* value) {
  if (value == nullptr || value->kind == Kind::Null) return std::optional<std::int64_t>();
  auto v = read_i64(*value);
  if (!v) return unexpected(std::move(v.error()));
  return std::optional<std::int64_t>(*v);
}

namespace document {

namespace {

// A member name goes into an error text only when it cannot carry anything but a name.
bool plain_name(std::string_view name) {
  // Up to 64 bytes of ASCII letters, digits, `_`, `-` and `.`; spaces, quotes, line breaks and
  // non-ASCII bytes are refused.
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

std::string wrong_type(std::string_view key, std::string_view expected, const Value& got) {
  return fmt::format("invalid type: {}, expected {} for field `{}`", type_text(got), expected, key);
}

}  // namespace

// Always refuses repeated members, so `member` finds at most one match in a tree made here. The
// repeated name enters the text only if `plain_name` accepts it; otherwise the text stays at
// "duplicate member".
Expected<Value, std::string> parse(std::string_view text) {
  auto v = json::parse(text, {.refuse_duplicate_members = true});
  if (v) return std::move(*v);
  const ReadError& e = v.error();
  std::string kind = e.kind;
  if (!e.member.empty() && plain_name(e.member)) kind = fmt::format("duplicate field `{}`", e.member);
  return unexpected(
      fmt::format("parse error at line {}, column {}: {}", e.position.line, e.position.column, kind));
}

// A linear search that returns the first match, as a pointer into `object`. In a parsed tree only
// objects have members, so for any other kind each key looks absent.
const Value* member(const Value& object, std::string_view key) {
  for (const Member& m : object.members)
    if (m.name == key) return &m.value;
  return nullptr;
}

// `-0` keeps its sign flag and is refused here, although `as_uint64` would give 0 for it.
bool is_unsigned(const Value& value) { return value.kind == Kind::Integer && !value.negative; }

std::string type_text(const Value& value) {
  switch (value.kind) {
    case Kind::Null:
      return "null";
    case Kind::Bool:
      return "a boolean";
    case Kind::String:
      return "a string";
    case Kind::Integer:
      return "an integer";
    case Kind::Float:
      return "a floating-point number";
    case Kind::Array:
      return "an array";
    case Kind::Object:
      return "an object";
  }
  return "a value";
}

Expected<std::string, std::string> as_string(const Value& value, std::string_view what) {
  if (value.kind != Kind::String) return unexpected(wrong_type(what, "a string", value));
  return std::string(value.text.view());
}

Expected<std::int64_t, std::string> as_i64(const Value& value, std::string_view what) {
  if (auto v = value.as_int64()) return *v;
  // An integer out of range ends here as well, with the text "invalid type: an integer, expected a
  // signed 64-bit integer".
  return unexpected(wrong_type(what, "a signed 64-bit integer", value));
}

Expected<std::string, std::string> required_string(const Value& object, std::string_view key) {
  const Value* v = member(object, key);
  if (!v) return unexpected(fmt::format("missing field `{}`", key));
  return as_string(*v, key);
}

// An absent member and a `null` both give an empty optional; `required_string` refuses both.
Expected<std::optional<std::string>, std::string> optional_string(const Value& object, std::string_view key) {
  const Value* v = member(object, key);
  if (!v || v->kind == Kind::Null) return std::optional<std::string>();
  auto s = as_string(*v, key);
  if (!s) return unexpected(std::move(s.error()));
  return std::optional<std::string>(std::move(*s));
}

// Only an absent member gives an empty optional. Unlike in `optional_string`, a `null` is a wrong
// type here, as it is in `optional_i64` and `optional_bool`.
Expected<std::optional<std::uint64_t>, std::string> optional_u64(const Value& object, std::string_view key) {
  const Value* v = member(object, key);
  if (!v) return std::optional<std::uint64_t>();
  if (!is_unsigned(*v)) return unexpected(wrong_type(key, "an unsigned 64-bit integer", *v));
  return std::optional<std::uint64_t>(v->magnitude);
}

Expected<std::optional<std::int64_t>, std::string> optional_i64(const Value& object, std::string_view key) {
  const Value* v = member(object, key);
  if (!v) return std::optional<std::int64_t>();
  auto n = as_i64(*v, key);
  if (!n) return unexpected(std::move(n.error()));
  return std::optional<std::int64_t>(*n);
}

Expected<std::optional<bool>, std::string> optional_bool(const Value& object, std::string_view key) {
  const Value* v = member(object, key);
  if (!v) return std::optional<bool>();
  if (v->kind != Kind::Bool) return unexpected(wrong_type(key, "a boolean", *v));
  return std::optional<bool>(v->boolean);
}

}  // namespace document

// Appends `text` in quotes, escaping the quote, the backslash and the control characters below
// 0x20. Other bytes go out unchanged, so UTF-8 text stays as it is.
void append_json_string(orvix::SecretString& out, std::string_view text) {
  static constexpr char k_hex[] = "0123456789abcdef";
  out.push_back('"');
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      default:
        if (c < 0x20) {
          out.append("\\u00");
          out.push_back(k_hex[c >> 4]);
          out.push_back(k_hex[c & 0xF]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

CompactObjectWriter::CompactObjectWriter(std::size_t capacity) {
  out_.resize(capacity);  // reserve through the zeroing buffer, then start empty
  out_.clear();
  out_.push_back('{');
}

// Starts a member, with a comma before all but the first, and leaves the output waiting for its
// value. Each `_member` method therefore writes the value right after this call; an int and then a
// bool give `{"a":1,"b":true`.
void CompactObjectWriter::name(std::string_view name) {
  if (!first_) out_.push_back(',');
  first_ = false;
  append_json_string(out_, name);
  out_.push_back(':');
}

void CompactObjectWriter::string_member(std::string_view name, std::string_view value) {
  this->name(name);
  append_json_string(out_, value);
}

void CompactObjectWriter::int_member(std::string_view name, std::int64_t value) {
  this->name(name);
  out_.append(fmt::format("{}", value));
}

void CompactObjectWriter::bool_member(std::string_view name, bool value) {
  this->name(name);
  out_.append(value ? "true" : "false");
}

// Closes the object and moves the buffer out. Only the constructor writes the opening brace, so
// one writer makes one object.
orvix::SecretString CompactObjectWriter::finish() {
  out_.push_back('}');
  first_ = true;
  return std::move(out_);
}

void write_player_id_field(CompactObjectWriter& writer, std::int32_t player_id) {
  writer.int_member("player_id", player_id);
}

}  // namespace orvix::launcher::base::json
