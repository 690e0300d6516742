// Dense run-time indices for C++ types, used to key component storages, resources and events.
// Owns only the counter; indices are stable for a process run, never across runs.
#pragma once

#include <atomic>
#include <cstddef>
#include <string_view>

namespace orvix::engine {

namespace detail {
inline std::size_t next_type_index() {
  static std::atomic<std::size_t> counter{0};
  return counter++;
}
}  // namespace detail

/// The index of T (cv and reference qualifiers ignored by the callers, not here).
template <class T>
std::size_t type_index() {
  static const std::size_t index = detail::next_type_index();
  return index;
}

/// A readable name of T for log lines and errors (the compiler's pretty function text).
template <class T>
std::string_view type_name() {
  std::string_view p = __PRETTY_FUNCTION__;
  auto start = p.find("T = ");
  if (start == std::string_view::npos) return p;
  start += 4;
  auto end = p.find_first_of(";]", start);
  return p.substr(start, end - start);
}

}  // namespace orvix::engine
