// Leveled logging with one logger per target (the module path, such as
// "orvix_launcher::core::config"). Owns the shared sinks and the level; does not decide what
// any module logs.
#pragma once

#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orvix::log {

/// Name of the environment variable that sets the level: "error", "warn", "info" (the
/// default), "debug", "trace" or "off".
inline constexpr std::string_view k_level_variable = "ORVIX_LOG";

/// Makes logging ready: reads the level from the environment and sends lines to standard
/// error as "LEVEL target: message". Safe to call more than once; the first call wins.
void init();

/// The logger of one target, created on first use with the shared sinks and level.
/// Safe from any thread.
std::shared_ptr<spdlog::logger> get(std::string_view target);

/// Sets the level of every logger, present and future.
void set_level(spdlog::level::level_enum level);

/// Parses a level name as `k_level_variable` accepts it; INFO for anything else.
spdlog::level::level_enum parse_level(std::string_view name);

/// One captured line.
struct Line {
  spdlog::level::level_enum level;
  std::string target;
  std::string message;
};

/// Collects every line logged while it lives, for tests. Lines are still written to the other
/// sinks. At most one capture is active at a time.
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  /// A copy of the lines so far.
  std::vector<Line> lines() const;
  /// Lines whose message contains `needle` (every target and level).
  std::vector<Line> find(std::string_view needle) const;
  /// Lines of one level and target.
  std::vector<Line> at(spdlog::level::level_enum level, std::string_view target) const;
  /// Every line as "LEVEL target: message\n", for scanning for text that must never appear.
  std::string text() const;
  void clear();

  struct Sink;

 private:
  std::shared_ptr<Sink> sink_;
};

}  // namespace orvix::log
