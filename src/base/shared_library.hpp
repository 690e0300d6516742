// A system library opened on first use instead of linked, for libraries that the window's first
// frame does not need: their loading, and that of everything they bring, moves to the moment
// (and the thread) of their first use. Owns the opening and the lookup of functions; what the
// functions do stays with the caller.
#pragma once

#include <dlfcn.h>

#include <string>

namespace orvix::launcher::base {

class SharedLibrary {
 public:
  /// Opens `soname` (for example "libcurl.so.4"); never closed, like a linked library.
  explicit SharedLibrary(const char* soname) : handle_(::dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) {
      const char* why = ::dlerror();
      error_ = std::string("could not load ") + soname + ": " + (why != nullptr ? why : "unknown error");
    }
  }

  /// Sets `slot` to the library's function `name`; a missing one is remembered as the error.
  template <class F>
  void bind(F& slot, const char* name) {
    slot = handle_ != nullptr ? reinterpret_cast<F>(::dlsym(handle_, name)) : nullptr;
    if (slot == nullptr && error_.empty()) error_ = std::string("the library has no function ") + name;
  }

  /// Empty while the library and every function bound so far were found.
  [[nodiscard]] const std::string& error() const { return error_; }

 private:
  void* handle_;
  std::string error_;
};

}  // namespace orvix::launcher::base
