// Owns the one-line log form of server messages and of the records and enumerations they carry,
// with credentials redacted. Client messages deliberately have none: asking for one does not
// compile, since they carry passwords, codes and tokens.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "orvix/protocol/client_messages.hpp"
#include "orvix/protocol/codec.hpp"
#include "orvix/protocol/server_messages.hpp"

namespace orvix::protocol {

/// Written in place of every credential (the tokens of `AuthOk`, the ticket of
/// `RegistrationCodeVerified`); it shows nothing of the value.
inline constexpr std::string_view k_redacted = "<redacted>";

/// Appends `text` between double quotes with the log form's escapes.
void append_quoted(std::string& out, std::string_view text);

namespace detail {

template <class T, class V>
inline constexpr bool is_alternative_of = false;
template <class T, class... A>
inline constexpr bool is_alternative_of<T, std::variant<A...>> = (std::is_same_v<T, A> || ...);
template <class T, class... A>
inline constexpr bool is_alternative_of<T, MessageVariant<A...>> = (std::is_same_v<T, A> || ...);

}  // namespace detail

/// Types with a log form: everything of the protocol except client messages, their variants and
/// the device record, which are never written to a log.
template <class T>
concept Loggable = !std::is_same_v<T, ClientMessage> && !detail::is_alternative_of<T, ClientMessage> &&
                   !std::is_same_v<T, DeviceRecord>;

/// Appends the log form of one protocol value.
template <Loggable T>
void append_log_form(std::string& out, const T& value);

namespace detail {

template <class R, std::size_t... I>
void append_fields(std::string& out, const R& r, std::index_sequence<I...>) {
  const auto f = r.fields();
  if constexpr (R::k_shape == Shape::named) {
    ((out.append(I == 0 ? "" : ", ").append(k_field_names<R>[I]).append(": "),
      append_log_form(out, std::get<I>(f))),
     ...);
  } else {
    ((out.append(I == 0 ? "" : ", "), append_log_form(out, std::get<I>(f))), ...);
  }
}

}  // namespace detail

template <Loggable T>
void append_log_form(std::string& out, const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    out.append(value ? "true" : "false");
  } else if constexpr (protocol::detail::is_integer<T>) {
    if constexpr (std::is_signed_v<T>) {
      out.append(std::to_string(static_cast<long long>(value)));
    } else {
      out.append(std::to_string(static_cast<unsigned long long>(value)));
    }
  } else if constexpr (std::is_same_v<T, std::string>) {
    append_quoted(out, value);
  } else if constexpr (std::is_same_v<T, SecretString>) {
    out.append(k_redacted);
  } else if constexpr (FieldlessEnum<T>) {
    out.append(k_enum_names<T>[static_cast<std::size_t>(value)]);
  } else if constexpr (protocol::detail::is_optional<T>) {
    if (!value) {
      out.append("None");
    } else {
      out.append("Some(");
      append_log_form(out, *value);
      out.append(")");
    }
  } else if constexpr (protocol::detail::is_vector<T> || protocol::detail::is_array<T>) {
    out.append("[");
    bool first = true;
    for (const auto& e : value) {
      if (!first) out.append(", ");
      first = false;
      append_log_form(out, e);
    }
    out.append("]");
  } else if constexpr (protocol::detail::is_variant<T>) {
    std::visit([&](const auto& alt) { append_log_form(out, alt); }, value);
  } else if constexpr (protocol::detail::is_box<T>) {
    append_log_form(out, *value);
  } else {
    static_assert(Record<T>);
    out.append(T::k_type_name);
    constexpr auto indices = std::make_index_sequence<k_field_count<T>>{};
    if constexpr (T::k_shape == Shape::tuple) {
      out.append("(");
      detail::append_fields(out, value, indices);
      out.append(")");
    } else if constexpr (T::k_shape == Shape::named) {
      out.append(" { ");
      detail::append_fields(out, value, indices);
      out.append(" }");
    }
  }
}

/// Appends the one-line log form of a server message to `out`.
void fmt_server_message(const ServerMessage& message, std::string& out);

/// The one-line log form of a server message.
std::string fmt_server_message(const ServerMessage& message);

}  // namespace orvix::protocol
