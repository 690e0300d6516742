// The sign-in runs' fixture: a copy of the dist folder in a temporary home with English saved, the
// in-process account service with a player and a banned account, the launcher started against it,
// and xdotool, import and secret-tool at the screen's geometry.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

#include "accounts.hpp"
#include "game_messages.hpp"
#include "game_server.hpp"
#include "tests/e2e/e2e_support.hpp"

namespace orvix::e2e {

using namespace std::chrono_literals;

inline constexpr const char* k_email = "player@gmail.com";
inline constexpr const char* k_password = "Lantern-Quiet-93";
inline constexpr const char* k_code = "482916";
inline constexpr const char* k_banned = "banned@gmail.com";

// The 1280x720 window's English e-mail form and sidebar (window coordinates).
inline constexpr int k_field_x = 178;
inline constexpr int k_email_y = 322;
inline constexpr int k_password_y = 406;
inline constexpr int k_submit_y = 499;
inline constexpr int k_quick_access_y = 360;

inline bool keyring_scenario() {
  const char* s = std::getenv("ORVIX_TEST_SECRET_SERVICE");
  return s != nullptr && std::string(s) == "unlocked";
}

class SignInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Display::ensure_window_manager()) << "openbox is not installed or did not take the screen within 60 s";
    char pattern[] = "/tmp/orvix-signin-XXXXXX";
    root_ = ::mkdtemp(pattern);
    home_ = root_ / "home";
    data_ = root_ / "data";
    // A saved language: no first-run picker over the form.
    write_file(home_ / ".config" / "Orvix" / "language", "en");
    const fs::path install = data_ / "Orvix" / "launcher";
    fs::create_directories(install);
    fs::copy(dist_dir(), install, fs::copy_options::recursive);
    write_file(install / "version", "0.1.11");
    exe_ = install / "orvix-launcher";
    int serial = 0;
    orvix::testing::AccountsOptions options;
    options.make_token = [serial]() mutable { return "rt-token-" + std::to_string(++serial) + "-x9q"; };
    state_ = std::make_shared<orvix::testing::AccountsState>(
        std::vector<orvix::testing::Account>{
            {.email = k_email,
             .password = k_password,
             .code = k_code,
             .refresh_token = "",
             .nickname = "Player",
             .id = 1},
            {.email = k_banned,
             .password = k_password,
             .code = k_code,
             .refresh_token = "",
             .nickname = "Banned",
             .id = 2,
             .ban = orvix::testing::AccountBan{.penalties = {{.category = "cheating",
                                                              .reason = "Aim assistance",
                                                              .created_at_unix_s = 1700000000}}}}},
        options);
    orvix::testing::GameServer::Options server_options;
    server_options.concurrent_connections = 4;
    server_ = std::make_unique<orvix::testing::GameServer>(server_options);
    server_->set_responder(orvix::testing::accounts_responder(state_));
    if (const char* dir = std::getenv("ORVIX_E2E_SHOTS")) shots_ = dir;
  }
  void TearDown() override {
    if (server_) server_->stop();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  std::unique_ptr<Process> start(const std::string& out) {
    auto env = launcher_env(home_, data_);
    env["VANTOREL_SERVER_HOST"] = "127.0.0.1";
    env["VANTOREL_SERVER_PORT"] = std::to_string(server_->port());
    if (launcher_port_) env["VANTOREL_SERVER_PORT"] = std::to_string(*launcher_port_);
    // The private bus of run-with-keyring, when the test runs inside one.
    if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS"); bus != nullptr && keyring_scenario())
      env["DBUS_SESSION_BUS_ADDRESS"] = bus;
    auto p = std::make_unique<Process>(exe_, std::vector<std::string>{}, env, root_ / out);
    outputs_.push_back(root_ / out);
    window_.clear();
    EXPECT_TRUE(wait_until(
        [&] {
          return run_command("DISPLAY=" + Display::name() + " xdotool search --onlyvisible --pid " +
                                 std::to_string(p->pid()),
                             &window_) == 0;
        },
        30s))
        << p->stderr_text();
    window_ = window_.substr(0, window_.find('\n'));
    // Without a window every xdotool and import call below would act on whatever has the pointer
    // (import would wait for a click): the test ends here, the launcher stopped on the way out.
    if (window_.empty() || window_.find_first_not_of("0123456789") != std::string::npos) {
      std::string tree;
      run_command(
          "DISPLAY=" + Display::name() +
              R"( sh -c 'for w in $(xdotool search --class orvix-launcher); do xwininfo -id $w | grep -i map; xprop -id $w _NET_WM_PID WM_STATE _NET_WM_STATE; done')",
          &tree);
      throw std::runtime_error("no launcher window: " + p->stderr_text() + tree);
    }
    // The first frame with the sidebar's form, which the clicks that follow meet (the initial
    // load has chosen it: quick access or the e-mail form, a dialog over it or not).
    EXPECT_TRUE(wait_until([&] { return form_shown(); }, 20s)) << p->stderr_text();
    return p;
  }

  void xdo(const std::string& args) {
    run_command("DISPLAY=" + Display::name() + " xdotool " + args);
    std::this_thread::sleep_for(300ms);
  }
  void click(int x, int y) {
    xdo("mousemove --window " + window_ + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
  }
  void type(const std::string& text) { xdo("type --delay 40 '" + text + "'"); }
  void shot(const std::string& name) {
    if (shots_.empty()) return;
    fs::create_directories(shots_);
    run_command("DISPLAY=" + Display::name() + " import -window " + window_ + " " +
                (shots_ / (name + ".png")).string());
  }

  // The colour of one window pixel, as ImageMagick names it ("srgb(39,40,48)").
  std::string pixel(int x, int y) {
    const auto colours = window_pixels(window_, {{x, y}});
    return colours.empty() ? std::string("no picture") : colours.front();
  }
  // Whether the sidebar holds a form: a spot of the column that every form's fields cross (and
  // nothing of the account panel) differs from the sidebar's plain corner. Before the first
  // frame the window is one colour, so no form shows.
  bool form_shown() {
    const auto colours = sidebar_column();
    return colours.size() > 1 && std::any_of(colours.begin() + 1, colours.end(), [&](const std::string& c) {
             return c != colours.front();
           });
  }
  // The signed-in account panel: the whole column is the sidebar's plain colour, twice in a row
  // (a frame between two forms may leave the sidebar blank for a moment).
  bool account_panel_shown() {
    const auto plain = [&] {
      const auto colours = sidebar_column();
      return colours.size() > 1 && std::all_of(colours.begin() + 1, colours.end(), [&](const std::string& c) {
               return c == colours.front();
             });
    };
    if (!plain()) return false;
    std::this_thread::sleep_for(300ms);
    return plain();
  }
  // Whether a row of code cells stands at height `y` (the code and reset forms): the first cell
  // is drawn, and the gap after it is the sidebar's plain colour, where the e-mail form's field
  // would cover it.
  bool code_cells_shown(int y) {
    const auto c = window_pixels(window_, {{5, 700}, {52, y}, {k_cell_gap_x, y}});
    return c.size() == 3 && c[1] != c[0] && c[2] == c[0];
  }
  // Whether the e-mail form's e-mail field is drawn: the gap between the code cells is covered.
  bool email_field_shown() {
    const auto c = window_pixels(window_, {{5, 700}, {k_cell_gap_x, k_email_y}});
    return c.size() == 2 && c[1] != c[0];
  }
  // Whether a field of the sidebar crosses height `y` at the form column.
  bool field_shown(int y) {
    const auto c = window_pixels(window_, {{5, 700}, {40, y}});
    return c.size() == 2 && c[1] != c[0];
  }
  // The sidebar's plain corner, then the column every form's fields cross (found on the forms'
  // screenshots), from one capture.
  std::vector<std::string> sidebar_column() {
    return window_pixels(window_, {{5, 700}, {40, 300}, {40, 322}, {40, 343}, {40, 388}, {40, 406}, {40, 473},
                                   {40, 499}});
  }

  fs::path session_file() const { return home_ / ".config" / "orvix-launcher" / "session-vantorel.json"; }
  std::string account_token() const { return state_->account(k_email)->refresh_token; }

  std::string keyring_entry() {
    std::string out;
    run_command("secret-tool lookup xdg:schema org.orvix.launcher.Session game vantorel", &out);
    return out;
  }

  // Every log and output the runs left, and every file under the test's folders but the store.
  void expect_no_secret_outside_store(const std::vector<std::string>& secrets) {
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      if (!entry.is_regular_file() || entry.path() == session_file()) continue;
      // The installed copy of the dist folder, which the launcher runs from.
      if (entry.path().string().starts_with((data_ / "Orvix" / "launcher").string() + "/")) continue;
      const std::string text = read_file(entry.path());
      for (const auto& s : secrets) EXPECT_EQ(text.find(s), std::string::npos) << s << " in " << entry.path();
    }
  }

  void submit_password(const std::string& email, const std::string& name) {
    click(k_field_x, k_email_y);
    type(email);
    click(k_field_x, k_password_y);
    type(k_password);
    shot(name);
    click(k_field_x, k_submit_y);
  }

  // Password and code on the e-mail and code forms, keep-session ticked on the code form.
  void sign_in(Process& p) {
    submit_password(k_email, "email-form");
    ASSERT_TRUE(wait_until([&] { return state_->pending_code(k_email).has_value(); }, 20s))
        << p.stderr_text();
    ASSERT_TRUE(wait_until([&] { return code_cells_shown(k_first_cell_y); }, 10s)) << p.stderr_text();
    shot("code-form");
    // No form switch moves the focus: the first cell takes it from a click.
    click(k_first_cell_x, k_first_cell_y);
    type(k_code);
    click(k_keep_x, k_keep_y);
    shot("code-form-filled");
    click(k_field_x, k_code_submit_y);
  }

  // Signs in with keep-session ticked and checks the first run with `check_first`; restarts and
  // resumes with one click on quick access; `stored` says whether the store holds a token. The
  // rotated token must reach the store; then no secret is anywhere else.
  void sign_in_then_resume(const std::string& name, const std::function<bool(const std::string&)>& stored,
                           const std::function<void(Process&)>& check_first) {
    std::string first_token;
    {
      auto p = start("first");
      sign_in(*p);
      ASSERT_TRUE(wait_until([&] { return !account_token().empty() && stored(account_token()); }, 20s))
          << p->stderr_text();
      first_token = account_token();
      EXPECT_TRUE(wait_until([&] { return account_panel_shown(); }, 10s)) << p->stderr_text();
      shot(name + "-account-panel");
      check_first(*p);
      ::kill(p->pid(), SIGTERM);
      EXPECT_EQ(p->wait_exit(20s), 0) << p->stderr_text();
    }
    auto q = start("second");
    shot(name + "-quick-access");
    click(k_field_x, k_quick_access_y);
    ASSERT_TRUE(wait_until([&] { return account_token() != first_token; }, 20s)) << q->stderr_text();
    const std::string second_token = account_token();
    ASSERT_TRUE(wait_until([&] { return stored(second_token); }, 10s)) << q->stderr_text();
    EXPECT_TRUE(wait_until([&] { return account_panel_shown(); }, 10s)) << q->stderr_text();
    shot(name + "-quick-access-panel");
    ::kill(q->pid(), SIGTERM);
    EXPECT_EQ(q->wait_exit(20s), 0) << q->stderr_text();
    expect_no_secret_outside_store({k_password, k_code, first_token, second_token});
  }

  void key(const std::string& name) { xdo("key " + name); }
  // Clicks a field and replaces its whole text.
  void retype(int x, int y, const std::string& text) {
    click(x, y);
    key("ctrl+a");
    type(text);
  }
  // Lines of the mouse wheel over the window, downwards.
  void wheel_down(int x, int y, int lines) {
    xdo("mousemove --window " + window_ + " " + std::to_string(x) + " " + std::to_string(y) + " click --repeat " +
        std::to_string(lines) + " --delay 40 5");
  }
  static bool printed(Process& p, const std::string& line) { return p.stdout_text().find(line) != std::string::npos; }
  static std::size_t count_logged(Process& p, const std::string& line) {
    const std::string text = p.stderr_text();
    std::size_t n = 0;
    for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size())) ++n;
    return n;
  }
  // Returns once the window shows a frame drawn after every input sent so far was handled: the
  // pointer lights the title bar's minimise button, then leaves it unlit again. A frame that
  // handled an earlier click has drawn what it opened by then.
  bool later_frame_drawn() {
    const std::string unlit = pixel(k_minimise_x, k_minimise_y);
    xdo("mousemove --window " + window_ + " " + std::to_string(k_minimise_x) + " " +
        std::to_string(k_minimise_y));
    if (!wait_until([&] { return pixel(k_minimise_x, k_minimise_y) != unlit; }, 10s)) return false;
    xdo("mousemove --window " + window_ + " 640 60");
    return wait_until([&] { return pixel(k_minimise_x, k_minimise_y) == unlit; }, 10s);
  }
  // Whether a dialog covers the background area: the spot under it differs from the one above it.
  bool dialog_shown() { return pixel(640, k_dialog_probe_y) != pixel(640, 60); }
  static void stop(Process& p) {
    ::kill(p.pid(), SIGTERM);
    EXPECT_EQ(p.wait_exit(20s), 0) << p.stderr_text();
  }
  // Presses a dialog's OK and waits until the dialog is gone.
  void dismiss_dialog(int ok_y) {
    click(640, ok_y);
    EXPECT_TRUE(wait_until([&] { return !dialog_shown(); }, 5s));
  }
  // Starts the launcher with the account `k_review_email`, under review from `step` on, and
  // submits its e-mail and password.
  std::unique_ptr<Process> start_under_review(orvix::testing::SignInStep step, const std::string& name) {
    state_->add_account({.email = k_review_email,
                         .password = k_password,
                         .code = k_code,
                         .refresh_token = "",
                         .nickname = "Reviewed",
                         .id = 3,
                         .review = step});
    auto p = start(name);
    submit_password(k_review_email, name + "-email-form");
    return p;
  }
  static constexpr const char* k_review_email = "review@gmail.com";

  // How many requests of kind M the launcher sent over the connections that have ended.
  template <class M>
  std::size_t requests_sent() {
    std::size_t n = 0;
    for (const auto& connection : server_->connections())
      for (const auto& message : orvix::testing::client_messages(connection)) n += std::holds_alternative<M>(message);
    return n;
  }

  // The title bar's minimise button, lit while the pointer is over it.
  static constexpr int k_minimise_x = 1211, k_minimise_y = 16;
  // The code form (found on its screenshot).
  // The penalty dialog's OK button (found on its screenshot).
  static constexpr int k_ok_x = 640;
  static constexpr int k_ok_y = 583;
  static constexpr int k_first_cell_x = 52;
  // Between the first and the second code cell.
  static constexpr int k_cell_gap_x = 77;
  static constexpr int k_first_cell_y = 324;
  static constexpr int k_keep_x = 41;
  static constexpr int k_keep_y = 517;
  static constexpr int k_code_submit_y = 468;
  // The other forms and dialogs (found on their screenshots): the spot a dialog covers, the
  // e-mail form's mode link and forgot-password link, and its submit in registration mode.
  static constexpr int k_dialog_probe_y = 330;
  static constexpr int k_mode_link_y = 586;
  static constexpr int k_forgot_x = 249, k_forgot_y = 449;
  static constexpr int k_register_submit_y = 393;
  // The terms dialog (720 x 620, centred): its text column, the consent box and "Sign up".
  static constexpr int k_terms_text_x = 620, k_terms_text_y = 350;
  static constexpr int k_terms_accept_x = 316, k_terms_accept_y = 560;
  static constexpr int k_terms_register_x = 810, k_terms_register_y = 631;
  // The create-password form, and where a refused password's message stands above it.
  static constexpr int k_new_password_y = 388, k_confirm_y = 473, k_create_submit_y = 545;
  static constexpr int k_password_message_y = 335;
  // The reset-password form: its first code cell and the two password fields.
  static constexpr int k_reset_cell_y = 328, k_reset_new_y = 552, k_reset_confirm_y = 637;
  // The OK buttons of the review and maintenance dialogs.
  static constexpr int k_review_ok_y = 441;
  static constexpr int k_maintenance_ok_y = 422;

  fs::path root_, home_, data_, exe_, shots_;
  std::string window_;
  std::vector<fs::path> outputs_;
  std::shared_ptr<orvix::testing::AccountsState> state_;
  std::unique_ptr<orvix::testing::GameServer> server_;
  /// When set, the launcher is sent to this port instead of the server's (a closed one, say).
  std::optional<std::uint16_t> launcher_port_;
};

}  // namespace orvix::e2e
