/*
 * Gives each target a named spdlog logger, all writing to one shared distributing sink, so a sink
 * added later also reaches loggers that already exist. A single registry holds that sink, the
 * level and a mutex; whichever of init, get or a Capture comes first sets up the console output. A
 * Capture hooks its own sink in for its lifetime and answers queries from copies of the lines it
 * gathered.
 */
#include "orvix/engine/log.hpp"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace orvix::log {

// Stores the lines that pass their logger's level; at info, debug lines never get here. read_mutex
// guards the list between logging threads and the Capture's readers, apart from the lock base_sink
// holds while writing.
struct Capture::Sink final : spdlog::sinks::base_sink<std::mutex> {
  std::vector<Line> lines;
  mutable std::mutex read_mutex;

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    std::lock_guard lock(read_mutex);
    // Copies the text, since the message only views buffers that need not outlive this call.
    lines.push_back({msg.level, std::string(msg.logger_name.begin(), msg.logger_name.end()),
                     std::string(msg.payload.begin(), msg.payload.end())});
  }
  void flush_() override {}
};

namespace {

/// "%*": the level in the launcher's own words (ERROR, WARN, INFO, DEBUG, TRACE).
class LevelFlag final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    static constexpr std::string_view k_names[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR", "ERROR", "OFF"};
    // Indexed by spdlog's numeric level, trace being 0 and off 6, so the order of the names
    // matters. Critical, 5, prints as ERROR like err, 4.
    auto name = k_names[static_cast<int>(msg.level)];
    dest.append(name.data(), name.data() + name.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelFlag>(); }
};

struct Registry {
  std::mutex mutex;
  std::shared_ptr<spdlog::sinks::dist_sink_mt> sinks = std::make_shared<spdlog::sinks::dist_sink_mt>();
  spdlog::level::level_enum level = spdlog::level::info;
  bool initialised = false;
};

Registry& registry() {
  static Registry* r = new Registry();  // never destroyed: loggers may be used during exit
  return *r;
}

// The caller must hold the registry's mutex; this does not lock it, and std::mutex cannot be
// locked twice by one thread.
void init_locked(Registry& r) {
  if (r.initialised) return;
  r.initialised = true;
  auto console = std::make_shared<spdlog::sinks::stderr_sink_mt>();
  auto formatter = std::make_unique<spdlog::pattern_formatter>();
  formatter->add_flag<LevelFlag>('*').set_pattern("%^%-5*%$ %n: %v");
  console->set_formatter(std::move(formatter));
  r.sinks->add_sink(console);
  // An unset variable leaves the level at info. The view is copied to a string because getenv
  // needs a terminated name.
  if (const char* value = std::getenv(std::string(k_level_variable).c_str())) r.level = parse_level(value);
}

}  // namespace

spdlog::level::level_enum parse_level(std::string_view name) {
  std::string lower(name);
  // Takes unsigned char because std::tolower is undefined for negative values, which a plain char
  // may hold. "WARN" and "Warn" both become "warn".
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == "error") return spdlog::level::err;
  if (lower == "warn" || lower == "warning") return spdlog::level::warn;
  if (lower == "debug") return spdlog::level::debug;
  if (lower == "trace") return spdlog::level::trace;
  if (lower == "off") return spdlog::level::off;
  return spdlog::level::info;
}

void init() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  init_locked(r);
}

std::shared_ptr<spdlog::logger> get(std::string_view target) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  init_locked(r);
  std::string name(target);
  // Lookup and registration happen under one lock, so two threads asking for a new target cannot
  // both register it; spdlog throws on a duplicate name.
  if (auto existing = spdlog::get(name)) return existing;
  auto logger = std::make_shared<spdlog::logger>(name, r.sinks);
  logger->set_level(r.level);
  // Lines at warn and above are flushed at once.
  logger->flush_on(spdlog::level::warn);
  spdlog::register_logger(logger);
  return logger;
}

void set_level(spdlog::level::level_enum level) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  // Kept for loggers made later, while apply_all updates the existing ones. Holding the lock for
  // both keeps get from registering a logger with the old level in between.
  r.level = level;
  spdlog::apply_all([level](const std::shared_ptr<spdlog::logger>& l) { l->set_level(level); });
}

Capture::Capture() : sink_(std::make_shared<Sink>()) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  init_locked(r);
  r.sinks->add_sink(sink_);
}

// The distributing sink has its own lock, so the registry's mutex is not needed here.
Capture::~Capture() { registry().sinks->remove_sink(sink_); }

std::vector<Line> Capture::lines() const {
  std::lock_guard lock(sink_->read_mutex);
  return sink_->lines;
}

std::vector<Line> Capture::find(std::string_view needle) const {
  std::vector<Line> out;
  // Searches a copy, so the sink is not locked meanwhile and logging can go on.
  for (auto& line : lines())
    if (line.message.find(needle) != std::string::npos) out.push_back(line);
  return out;
}

std::vector<Line> Capture::at(spdlog::level::level_enum level, std::string_view target) const {
  std::vector<Line> out;
  for (auto& line : lines())
    if (line.level == level && line.target == target) out.push_back(line);
  return out;
}

std::string Capture::text() const {
  std::string out;
  for (auto& line : lines()) {
    auto level = spdlog::level::to_string_view(line.level);
    out.append(level.data(), level.size()).append(" ").append(line.target).append(": ").append(line.message).append("\n");
  }
  return out;
}

void Capture::clear() {
  std::lock_guard lock(sink_->read_mutex);
  sink_->lines.clear();
}

}  // namespace orvix::log
