// The launcher's failure value: a message key with named arguments, translated where it is
// shown. Owns the error vocabulary's shape; the keys themselves live in the catalogues.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "orvix/expected.hpp"

namespace orvix::launcher::base {

/// The value of one named argument of a message: text or a number (written plainly, integers
/// without a decimal part).
using ArgValue = std::variant<std::string, std::int64_t, double>;

/// One named argument, such as `error`, `path` or `seconds`.
struct Arg {
  std::string name;
  ArgValue value;
  friend bool operator==(const Arg&, const Arg&) = default;
};

/// The named arguments of a message, in the order given.
using Args = std::vector<Arg>;

/// A localised message before translation: the key in the catalogues and its arguments.
struct Error {
  std::string key;
  Args args;

  Error() = default;
  explicit Error(std::string k, Args a = {}) : key(std::move(k)), args(std::move(a)) {}
  /// The text of argument `name`, or empty when it is missing or not text.
  [[nodiscard]] std::string_view text_arg(std::string_view name) const {
    for (const auto& a : args)
      if (a.name == name)
        if (auto* s = std::get_if<std::string>(&a.value)) return *s;
    return {};
  }
  friend bool operator==(const Error&, const Error&) = default;
};

/// A fallible launcher operation's result.
template <class T>
using Result = Expected<T, Error>;

/// Shorthand for returning an error: `return fail("install-error-create", {{"path", p}})`.
inline Unexpected<Error> fail(std::string key, Args args = {}) { return {Error(std::move(key), std::move(args))}; }

}  // namespace orvix::launcher::base
