// A stand-in launcher for the swap-script tests: linked with the real self-update code, it
// runs one update from the release in ORVIX_FAKE_RELEASE and exits like the launcher does, or,
// when started again (by the swap script), records which build it is and exits.
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "src/locale/locale.hpp"
#include "src/packages/self_update.hpp"

namespace fs = std::filesystem;
using namespace orvix::launcher;

namespace {

// Appending keeps the lines of the updating run and of the restarted one together in one marker
// file, in the order they were written.
void note(const fs::path& marker, const std::string& line) {
  std::ofstream out(marker, std::ios::app);
  out << line << "\n";
}

// The first line of VERSION in the executable's own folder tells the builds apart; if the file
// can't be read, the name is empty.
std::string build_name(const fs::path& exe) {
  std::ifstream in(exe.parent_path() / "VERSION");
  std::string v;
  std::getline(in, v);
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  // This comes before any environment check, so a run that handles an exchange command exits with
  // its code and leaves the marker untouched.
  if (auto exchanged = packages::run_exchange_command(argc, argv)) return *exchanged;
  locale::install_catalogues(locale::embedded_catalogues());
  const char* marker_env = std::getenv("ORVIX_FAKE_MARKER");
  if (!marker_env) return 2;
  fs::path marker = marker_env;
  fs::path exe = fs::read_symlink("/proc/self/exe");
  fs::path ran = marker.parent_path() / "update-ran";
  const char* release_env = std::getenv("ORVIX_FAKE_RELEASE");
  // The "update-ran" file beside the marker tells a restart from the first run; without it, a
  // restarted build would begin another update.
  if (fs::exists(ran) || !release_env) {
    note(marker, "restarted " + build_name(exe));
    return 0;
  }
  // Written before the update starts, so it remains even when the update fails, and the next start
  // only records its build.
  std::ofstream(ran) << "1";

  auto j = nlohmann::json::parse(release_env);
  packages::Release release;
  release.version = j["version"];
  release.url = j["url"];
  release.sha256 = j["sha256"];
  release.exe = j["exe"];
  // A null or absent signature leaves the field at its default.
  if (!j["signature"].is_null()) release.signature = j["signature"].get<std::string>();
  release.size = j["size"];
  release.encrypted = j["encrypted"];
  release.arch = j["arch"];

  packages::SelfUpdateSettings settings;
  if (const char* ms = std::getenv("ORVIX_FAKE_START_MS"))
    settings.start_deadline = std::chrono::milliseconds(std::atoi(ms));
  packages::GameTasks tasks;
  // Called directly on this thread, so the loop below drains the queued messages only after the
  // call returns.
  packages::launcher_update_thread(packages::LauncherUpdateJob{tasks.sender, release, false}, settings);
  bool ok = false;
  while (auto task = tasks.try_recv()) {
    if (auto* p = std::get_if<packages::LauncherUpdateProgress>(&*task)) {
      std::ostringstream s;
      s << "progress " << p->progress;
      note(marker, s.str());
    }
    if (auto* f = std::get_if<packages::LauncherUpdateFinished>(&*task)) {
      ok = f->result.has_value();
      note(marker, ok ? "update ok" : "update failed: " + locale::translate(f->result.error()));
    }
  }
  // With no finished message ok stays false, so the exit code is 3, as for a failed update; 2
  // means no marker was named.
  return ok ? 0 : 3;
}
