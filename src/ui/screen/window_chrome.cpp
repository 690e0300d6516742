/*
 * Reacts to presses on the drag area, the minimise button and the logo, and colours the window
 * buttons as the pointer meets them. The systems look only at entities whose Interaction has
 * changed, so a button held down acts once and not in every frame. The logo's address goes to the
 * UrlOpener resource if one is set, else to open_in_browser, which starts a process and leaves
 * waiting for its end to a detached thread.
 */
#include "src/ui/screen/window_chrome.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "orvix/build_settings.hpp"
#include "orvix/engine/log.hpp"
#include "orvix/engine/platform/window.hpp"
#include "orvix/engine/ui/components.hpp"
#include "orvix/engine/ui/input.hpp"
#include "src/shell/tray.hpp"
#include "src/ui/screen/components.hpp"

// POSIX leaves it to the program to declare this; open_in_browser passes it on so that the opener
// gets the launcher's environment.
extern char** environ;

namespace orvix::launcher::ui::screen {

namespace eui = engine::ui;
using eui::Color;

namespace {

// Folds all matches into one answer, so several pressed entities still cause a single reaction.
template <class Marker>
bool pressed_now(engine::SystemContext& ctx) {
  bool any = false;
  for (auto [e, state] : ctx.template query<const eui::Interaction>().template with<Marker>().template changed<eui::Interaction>())
    any = any || state.state == eui::Interaction::Pressed;
  return any;
}

template <class Marker>
void hover_colours(engine::SystemContext& ctx) {
  for (auto [e, state, background] :
       ctx.template query<const eui::Interaction, eui::BackgroundColor>().template with<Marker>().template changed<eui::Interaction>()) {
    // Any state other than pressed or hovered falls back to this, which clears the colour once the
    // pointer leaves.
    Color colour = Color::transparent();
    if (state.state == eui::Interaction::Pressed) colour = Color::rgba(1, 1, 1, 0.15F);
    if (state.state == eui::Interaction::Hovered) colour = Color::rgba(1, 1, 1, 0.10F);
    background.set_if_changed(eui::BackgroundColor{colour});
  }
}

}  // namespace

void handle_title_bar_drag(engine::SystemContext& ctx) {
  if (!pressed_now<TitleBarDragArea>(ctx)) return;
  const auto* buttons = ctx.resource<eui::MouseButtons>();
  const auto* window = ctx.resource<engine::platform::PrimaryWindow>();
  // The left button must still be down when the move starts, and the window may already be gone.
  if (!buttons || !buttons->pressed(eui::MouseButton::Left) || !window || !window->exists()) return;
  (*window)->start_drag();
}

void handle_minimize_button(engine::SystemContext& ctx) {
  for (auto [e, state] : ctx.query<const eui::Interaction>().with<MinimizeButton>().changed<eui::Interaction>())
    if (state.state == eui::Interaction::Pressed) ctx.send(shell::HideToTray{});
}

void handle_window_button_hover(engine::SystemContext& ctx) {
  hover_colours<MinimizeButton>(ctx);
  hover_colours<CloseButton>(ctx);
  hover_colours<BackButton>(ctx);
}

void handle_site_logo_click(engine::SystemContext& ctx) {
  if (!pressed_now<SiteLogoLink>(ctx)) return;
  // Any node at a ZIndex of 100 or more counts as an open dialog, so raising some other node that
  // high also disables the logo.
  for (auto [e, z] : ctx.query<const eui::ZIndex>())
    if (z.value >= 100) return;
  const std::string address(orvix::build::k_site_url);
  const auto* opener = ctx.resource<UrlOpener>();
  // A resource holding an empty function falls back too, because calling an empty std::function
  // throws.
  auto opened = opener && opener->open ? opener->open(address) : open_in_browser(address);
  if (!opened) log::get(k_site_link_log_target)->warn("Failed to open {} in the browser: {}", address, opened.error());
}

Expected<Ok, std::string> open_in_browser(const std::string& address) {
  posix_spawn_file_actions_t actions;
  if (int rc = posix_spawn_file_actions_init(&actions); rc != 0) return unexpected(std::string(std::strerror(rc)));
  // Descriptors a library opened without close-on-exec (the instance lock among them) must not
  // reach the browser.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // argv takes pointers to writable characters, so both strings are local copies that live past
  // the spawn call.
  std::string program = "xdg-open";
  std::string argument = address;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "xdg-open", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns its error code instead of setting errno. Zero means only that the process
  // was started, not that a page opened.
  if (rc != 0) return unexpected(std::string(std::strerror(rc)));
  try {
    // The pid is captured by value because the thread outlives this call. A wait broken off by a
    // signal is repeated.
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // Without a reaper the opener stays a zombie until the launcher exits; nothing else is lost.
  }
  return Ok{};
}

}  // namespace orvix::launcher::ui::screen
