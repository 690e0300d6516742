/*
 * Exchanges data with a process watcher through two mutex-guarded slots. The names to look for go
 * out whenever the library changes; reports of matching process ids come in and are compared with
 * the previous report and with the launcher's own game process. An unknown id asks the shell to
 * hide to the tray.
 */
#include "src/library/external_watch.hpp"

#include <algorithm>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "orvix/engine/log.hpp"
#include "src/shell/tray.hpp"
#include "src/library/game_library.hpp"

namespace orvix::launcher::library {

namespace {

std::string lower(std::string_view text) {
  // The root locale keeps the result independent of the user's language: under Turkish rules "I"
  // would not become "i".
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

}  // namespace

std::vector<std::string> watched_client_names(const GameLibrary& library) {
  std::vector<std::string> names;
  auto add = [&](std::string_view name) {
    std::string l = lower(name);
    if (std::find(names.begin(), names.end(), l) == names.end()) names.push_back(std::move(l));
  };
  add(packages::game_client_name(packages::GameId::Vantorel));
  const GameEntry& entry = game_entry(library, packages::GameId::Vantorel);
  if (entry.installed) add(entry.installed->exe);
  return names;
}

void start_external_watch(engine::SystemContext& /*ctx*/) {}

void sync_watched_names(engine::SystemContext& ctx) {
  const auto* library = ctx.resource<GameLibrary>();
  const auto* watch = ctx.resource<ExternalGameWatch>();
  if (!library || !watch || !ctx.resource_changed<GameLibrary>()) return;
  // Built before locking, so the mutex is held only for the move.
  auto names = watched_client_names(*library);
  std::lock_guard lock(watch->watched_names->mutex);
  watch->watched_names->names = std::move(names);
}

void hide_on_external_launch(engine::SystemContext& ctx) {
  const auto* library = ctx.resource<GameLibrary>();
  auto watch = ctx.resource_mut<ExternalGameWatch>();
  if (!library || !watch) return;
  std::optional<std::vector<std::uint32_t>> report;
  {
    auto& slot = *watch.get().detected_pids;
    std::lock_guard lock(slot.mutex);
    // Swapping empties the slot, so each report is handled once. An empty list still counts as a
    // report: it clears the known ids below.
    report.swap(slot.pids);
  }
  if (!report) return;
  std::optional<std::uint32_t> own;
  if (const auto& running = game_entry(*library, packages::GameId::Vantorel).running)
    own = static_cast<std::uint32_t>(running->pid);
  ExternalGameWatch& w = watch.write();
  // After a first report {10}, a report {10, 20} with 20 as the launcher's own game does nothing,
  // while a following {10, 30} hides the window because of 30.
  const bool new_client = std::any_of(report->begin(), report->end(),
                                      [&](std::uint32_t pid) { return pid != own && !w.handled_pids.contains(pid); });
  // Replaced rather than merged, so an id that vanished and was later reused counts as new.
  w.handled_pids = std::unordered_set<std::uint32_t>(report->begin(), report->end());
  // The first report only sets the baseline: clients already running by then don't hide the
  // window.
  const bool was_primed = std::exchange(w.primed, true);
  if (new_client && was_primed) {
    orvix::log::get("orvix_launcher::games::external")->info("Game client started outside the launcher — hiding to the tray");
    ctx.send(shell::HideToTray{});
  }
}

}  // namespace orvix::launcher::library
