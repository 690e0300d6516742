// Test support for the locale tests: environment variables set for a scope, and a private
// configuration folder pointed to by XDG_CONFIG_HOME.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace orvix::launcher::locale::testing {

/// Sets or unsets one environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

/// A fresh folder under /tmp used as the user configuration folder; removed at the end.
class TempConfigHome {
 public:
  TempConfigHome() {
    char tmpl[] = "/tmp/orvix-language-XXXXXX";
    if (::mkdtemp(tmpl)) root_ = tmpl;
    env_.emplace("XDG_CONFIG_HOME", (root_ / "cfg").string());
  }
  ~TempConfigHome() {
    env_.reset();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempConfigHome(const TempConfigHome&) = delete;
  TempConfigHome& operator=(const TempConfigHome&) = delete;

  [[nodiscard]] const std::filesystem::path& root() const { return root_; }
  /// The "Orvix" folder that holds the saved-language file.
  [[nodiscard]] std::filesystem::path folder() const { return root_ / "cfg" / "Orvix"; }
  [[nodiscard]] std::filesystem::path file() const { return folder() / "language"; }

 private:
  std::filesystem::path root_;
  std::optional<ScopedEnv> env_;
};

}  // namespace orvix::launcher::locale::testing
