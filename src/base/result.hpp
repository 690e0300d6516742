// The launcher's failure value: a message key with named arguments, translated where it is
// shown. Owns the error vocabulary's shape; the keys themselves live in the catalogues.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "orvix/expected.hpp"

namespace orvix::launcher::base {

struct Error;

/// An argument that is itself a message (the cause inside "Download failed: …"): translated in
/// the same language as the message that holds it. Shared and never changed once made, so a
/// copy is cheap and may cross threads.
struct NestedError {
  std::shared_ptr<const Error> error;
  friend bool operator==(const NestedError& a, const NestedError& b);
};

/// The value of one named argument of a message: text, a number (written plainly, integers
/// without a decimal part) or a message of its own.
using ArgValue = std::variant<std::string, std::int64_t, double, NestedError>;

/// One named argument, such as `error`, `path` or `seconds`.
struct Arg {
  std::string name;
  ArgValue value;
  friend bool operator==(const Arg&, const Arg&) = default;
};

/// The named arguments of a message, in the order given.
using Args = std::vector<Arg>;

/// A localised message before translation: the key in the catalogues and its arguments. It is
/// translated where it is shown, in the language shown there; workers report failures this way,
/// never as texts. A text that comes from no message (a library's or the system's own wording)
/// travels as `Error::plain`, shown as it is in every language.
struct Error {
  std::string key;
  Args args;

  Error() = default;
  explicit Error(std::string k, Args a = {}) : key(std::move(k)), args(std::move(a)) {}
  /// A text shown as it is: no key, the text as the argument "text".
  static Error plain(std::string text) { return Error(std::string(), {Arg{"text", std::move(text)}}); }
  /// Whether this is a `plain` text rather than a message.
  [[nodiscard]] bool is_plain() const { return key.empty(); }
  /// The text of argument `name`, or empty when it is missing or not text.
  [[nodiscard]] std::string_view text_arg(std::string_view name) const {
    for (const auto& a : args)
      if (a.name == name)
        if (auto* s = std::get_if<std::string>(&a.value)) return *s;
    return {};
  }
  friend bool operator==(const Error&, const Error&) = default;
  /// For logs and test failures: a plain text as it is, a message as its key followed by its
  /// arguments in braces ("install-error-create{path=/g/a, error=c}"), nested ones likewise.
  template <class Stream>
  friend Stream& operator<<(Stream& out, const Error& error) {
    if (error.is_plain()) return out << std::string(error.text_arg("text")), out;
    out << error.key;
    if (error.args.empty()) return out;
    out << "{";
    for (std::size_t i = 0; i < error.args.size(); ++i) {
      const Arg& a = error.args[i];
      out << (i == 0 ? "" : ", ") << a.name << "=";
      std::visit(
          [&](const auto& v) {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, NestedError>) {
              if (v.error) out << *v.error;
            } else {
              out << v;
            }
          },
          a.value);
    }
    return out << "}", out;
  }
};

inline bool operator==(const NestedError& a, const NestedError& b) {
  if (!a.error || !b.error) return a.error == b.error;
  return *a.error == *b.error;
}

/// `error` as the value of an argument of another message.
inline ArgValue nested(Error error) { return NestedError{std::make_shared<const Error>(std::move(error))}; }

/// Shorthand for one text argument.
inline Arg arg(std::string name, std::string value) { return Arg{std::move(name), std::move(value)}; }

/// A fallible launcher operation's result.
template <class T>
using Result = Expected<T, Error>;

/// `result` with a failure text of no message as a `Error::plain`.
template <class T>
Result<T> plain_failure(Expected<T, std::string> result) {
  if (result) return std::move(*result);
  return Unexpected<Error>{Error::plain(std::move(result.error()))};
}

/// Shorthand for returning an error: `return fail("install-error-create", {{"path", p}})`.
inline Unexpected<Error> fail(std::string key, Args args = {}) {
  return {Error(std::move(key), std::move(args))};
}

}  // namespace orvix::launcher::base
