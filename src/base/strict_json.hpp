// The launcher's one strict JSON reader, for its own records (saved session, session slots,
// installed-game and release records) and for the documents it fetches (manifests, legal
// documents): exact types, refusal of repeated members, positions for every fault, strings in
// zeroing buffers, error texts that never quote the input. Does not map values to records by
// itself beyond the object-or-array rule and typed member reads; callers do that.
//
// Our own parser rather than nlohmann-json's SAX interface: that lexer copies every token into a
// plain buffer (`token_string`) that is freed without being wiped, whatever string type the
// document uses, its error texts quote that token ("last read: ..."), and its events carry no
// position, so a wrong type could not be placed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvix/expected.hpp"
#include "orvix/secret_string.hpp"

namespace orvix::launcher::base::json {

/// A place in the input: 1-based line and column, the column counted in bytes.
struct Position {
  std::size_t line = 1;
  std::size_t column = 1;
  friend bool operator==(const Position&, const Position&) = default;
};

/// Why a text was refused. `kind` names the fault in our own words and never quotes the input
/// (which may hold a token); `position` is where the fault was found.
struct ReadError {
  std::string kind;
  Position position;
  /// For a refused repeated member: its name (the kind stays "duplicate member").
  std::string member;

  /// The reader's error description for a log line: "<record>: <kind> at line L column C".
  [[nodiscard]] std::string describe(std::string_view record) const;
};

/// Kinds of JSON value. Numbers written without fraction or exponent whose magnitude fits 64
/// bits are `Integer`; every other number is `Float`.
enum class Kind : std::uint8_t { Null, Bool, Integer, Float, String, Array, Object };

struct Member;

/// One parsed JSON value. Strings live in zeroing buffers because any of them may be a secret.
struct Value {
  Kind kind = Kind::Null;
  /// Where the value starts.
  Position position;
  /// Where the value ends (just past its last character); used for faults found at the end of
  /// an object, such as a missing member.
  Position end;
  bool boolean = false;
  /// Integer sign and magnitude, kept apart so that the whole signed and unsigned 64-bit ranges
  /// are exact.
  bool negative = false;
  std::uint64_t magnitude = 0;
  /// The value of a `Float` (and of an `Integer`, as a convenience).
  double number = 0;
  orvix::SecretString text;
  std::vector<Value> items;
  /// Object members in input order, repeated names included unless the parse refused them.
  std::vector<Member> members;

  /// The integer as signed 64-bit, when it is an integer in range.
  [[nodiscard]] std::optional<std::int64_t> as_int64() const;
  /// The integer as unsigned 64-bit, when it is a non-negative integer.
  [[nodiscard]] std::optional<std::uint64_t> as_uint64() const;
};

/// One member of an object.
struct Member {
  std::string name;
  Position position;
  Value value;
};

/// Reader settings.
struct ParseOptions {
  /// Refuse an object that names a member twice anywhere in the document (manifests); the
  /// record readers instead refuse repeats of their own members only.
  bool refuse_duplicate_members = false;
  /// Nesting bound, so that hostile input cannot exhaust the stack.
  std::size_t max_depth = 128;
};

/// Parses one JSON value followed only by white space (RFC 8259 grammar, UTF-8 input).
[[nodiscard]] Expected<Value, ReadError> parse(std::string_view text, const ParseOptions& options = {});

/// The description of one field of a record for `record_fields`.
struct FieldSpec {
  std::string_view name;
  /// A field that may be absent from the object form (it still needs a value, possibly null,
  /// in the array form).
  bool optional = false;
};

/// Applies the record rule shared by our files: an object whose members are found by name in
/// any order (other names skipped, a repeated or missing required member refused) or an array
/// of exactly one value per field in declaration order. The result holds one pointer per
/// field into `value`, null for an absent optional member.
[[nodiscard]] Expected<std::vector<const Value*>, ReadError> record_fields(const Value& value,
                                                                           std::span<const FieldSpec> fields);

/// Typed readers for one field. Each refuses a value of another JSON type; the `optional_`
/// forms accept null (or an absent field) as nothing.
[[nodiscard]] Expected<std::int32_t, ReadError> read_i32(const Value& value);
[[nodiscard]] Expected<std::int64_t, ReadError> read_i64(const Value& value);
[[nodiscard]] Expected<bool, ReadError> read_bool(const Value& value);
[[nodiscard]] Expected<std::string, ReadError> read_string(const Value& value);
[[nodiscard]] Expected<orvix::SecretString, ReadError> read_secret(const Value& value);
[[nodiscard]] Expected<std::optional<std::string>, ReadError> read_optional_string(const Value* value);
[[nodiscard]] Expected<std::optional<std::int64_t>, ReadError> read_optional_i64(const Value* value);

/// Documents fetched from outside (manifests, legal documents) and the records beside an
/// installed game. Faults are one text each, with the texts users see in the game panel:
/// "parse error at line L, column C: <kind>", a repeated member as "duplicate field `NAME`"
/// (named only when NAME is a plain identifier), and typed reads as "invalid type: <what it
/// is>, expected <what> for field `KEY`".
namespace document {

/// Parses `text` as one JSON value followed by nothing but white space; any object that names a
/// member twice is refused.
[[nodiscard]] Expected<Value, std::string> parse(std::string_view text);

/// The member `key` of an object, or null when it is absent (or `object` is not an object).
[[nodiscard]] const Value* member(const Value& object, std::string_view key);

/// Whether `value` is an integer written without a minus sign (so "-0" is not).
[[nodiscard]] bool is_unsigned(const Value& value);

/// The JSON type name used in error texts ("a string", "an integer", ...).
[[nodiscard]] std::string type_text(const Value& value);

/// Reads a value as a string or a signed 64-bit integer, or an error naming `what`.
[[nodiscard]] Expected<std::string, std::string> as_string(const Value& value, std::string_view what);
[[nodiscard]] Expected<std::int64_t, std::string> as_i64(const Value& value, std::string_view what);

/// Typed reads of one member of an object: the member's value, nothing when it is absent (or
/// null, for `optional_string`), or an error naming the member.
[[nodiscard]] Expected<std::string, std::string> required_string(const Value& object, std::string_view key);
[[nodiscard]] Expected<std::optional<std::string>, std::string> optional_string(const Value& object,
                                                                                std::string_view key);
[[nodiscard]] Expected<std::optional<std::uint64_t>, std::string> optional_u64(const Value& object,
                                                                               std::string_view key);
[[nodiscard]] Expected<std::optional<std::int64_t>, std::string> optional_i64(const Value& object,
                                                                              std::string_view key);
[[nodiscard]] Expected<std::optional<bool>, std::string> optional_bool(const Value& object,
                                                                       std::string_view key);

}  // namespace document

/// Moves a field reader's value into `out`, or leaves its fault, described for `record`, in
/// `error`; lets a record reader chain its fields with `&&`.
template <class T>
bool read_into(Expected<T, ReadError> r, T& out, std::string_view record, std::string& error) {
  if (!r) {
    error = r.error().describe(record);
    return false;
  }
  out = std::move(*r);
  return true;
}

/// Writes one compact JSON object (no white space) into a zeroing buffer, members in the order
/// they are added. Strings are escaped as JSON requires; every other character goes out as
/// UTF-8.
class CompactObjectWriter {
 public:
  /// `capacity` is reserved up front so that small records never reallocate (a reallocation
  /// would be wiped too, but costs a copy).
  explicit CompactObjectWriter(std::size_t capacity = 128);
  void string_member(std::string_view name, std::string_view value);
  void int_member(std::string_view name, std::int64_t value);
  void bool_member(std::string_view name, bool value);
  /// Closes the object and gives the text away; the writer is empty afterwards.
  [[nodiscard]] orvix::SecretString finish();

 private:
  void name(std::string_view name);
  orvix::SecretString out_;
  bool first_ = true;
};

/// Appends `text` to `out` as a JSON string literal with its quotes.
void append_json_string(orvix::SecretString& out, std::string_view text);

/// Writes the member "player_id" with a signed 32-bit value into an object being written.
void write_player_id_field(CompactObjectWriter& writer, std::int32_t player_id);

}  // namespace orvix::launcher::base::json
