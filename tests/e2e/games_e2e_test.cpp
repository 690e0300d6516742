// The game library in the real executable, driven through its window: the launcher's own update
// whose swap fails; the game's download and installation; quick access, Play and the client's
// return, ban notice or End session; a close during a download. Each test serves the dev build's
// fixed addresses (update service, game server), so it runs in a loopback-only namespace.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <mutex>
#include <sstream>
#include <thread>

#include "accounts.hpp"
#include "ci_gate.hpp"
#include "game_client.hpp"
#include "https_service.hpp"
#include "loopback_netns.hpp"
#include "package_builder.hpp"
#include "src/shell/config.hpp"
#include "tests/e2e/e2e_support.hpp"

namespace orvix::e2e {
namespace {

using namespace std::chrono_literals;
using orvix::testing::file_entry;

constexpr std::uint16_t k_service_port = 5101;
constexpr const char* k_manifest_path = "/v1/updates/manifest";
constexpr const char* k_game_package_path = "/packages/vantorel-1.0.0-x64.zip";
constexpr const char* k_launcher_package_path = "/packages/launcher-0.2.0-x64.zip";
// The game panel's action button, in window coordinates (x 1070-1280, y 593.6-660).
constexpr int k_action_x = 1175, k_action_y = 627;

constexpr std::uint16_t k_game_server_port = 5100;
// The sidebar's quick-access button and the title bar's close button, in window coordinates.
constexpr int k_quick_access_x = 177, k_quick_access_y = 343;
constexpr int k_close_x = 1257, k_close_y = 17;
// The close prompt's "End session" button.
constexpr int k_end_session_x = 530, k_end_session_y = 467;
// The close prompt's "Close" button.
constexpr int k_prompt_close_x = 749, k_prompt_close_y = 467;

std::string display_command(const std::string& command) {
  std::string out;
  run_command("DISPLAY=" + Display::name() + " " + command, &out);
  return out;
}

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

bool process_gone(pid_t pid) {
  // A zombie no longer runs: the launcher reaps it on its own schedule.
  const std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
  return status.empty() || status.find("State:\tZ") != std::string::npos;
}

std::string wm_state(const std::string& window) { return display_command("xprop -id " + window + " WM_STATE"); }

bool is_active(const std::string& window) {
  std::ostringstream hex;
  hex << "0x" << std::hex << std::stoul(window);
  return display_command("xprop -root _NET_ACTIVE_WINDOW").find(hex.str()) != std::string::npos;
}

// The launcher's visible window, whichever process shows it.
std::string launcher_window() {
  return first_line(display_command("xdotool search --onlyvisible --class orvix-launcher"));
}

// Pids of processes running `exe` (the swap script restarts the launcher out of our sight).
std::vector<pid_t> processes_running(const fs::path& exe) {
  std::vector<pid_t> out;
  DIR* proc = ::opendir("/proc");
  if (!proc) return out;
  while (const dirent* d = ::readdir(proc)) {
    const std::string name = d->d_name;
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ec;
    if (fs::read_symlink("/proc/" + name + "/exe", ec) == exe) out.push_back(std::stoi(name));
  }
  ::closedir(proc);
  return out;
}

class GamesE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string refusal = orvix::testing::fixed_address_refusal(); !refusal.empty()) GTEST_SKIP() << refusal;
    if (!Display::ensure_window_manager()) ORVIX_SKIP_FOR_MISSING("openbox is not installed or did not take the screen within 60 s");
    char pattern[] = "/tmp/orvix-e2e-XXXXXX";
    root_ = ::mkdtemp(pattern);
    home_ = root_ / "home";
    data_ = root_ / "data";
    // A saved language: the first-run picker would cover the screen.
    write_file(home_ / ".config" / "Orvix" / "language", "en");
    // Installed already, so that the start runs in place instead of copying itself.
    fs::create_directories(install_dir());
    fs::copy(dist_dir(), install_dir(), fs::copy_options::recursive);
    write_file(install_dir() / "version", std::string(launcher::shell::k_launcher_version));
    orvix::testing::HttpsService::Options options;
    options.port = k_service_port;
    service_ = std::make_unique<orvix::testing::HttpsService>(options);
  }
  void TearDown() override {
    processes_.clear();
    for (pid_t pid : processes_running(installed_exe())) ::kill(pid, SIGKILL);
    if (game_server_) game_server_->stop();
    if (service_) service_->stop();
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
  }

  fs::path install_dir() const { return data_ / "Orvix" / "launcher"; }
  fs::path installed_exe() const { return install_dir() / "orvix-launcher"; }

  // Starts the installed launcher, through the program `through` (with its arguments) when given.
  Process& start(std::map<std::string, std::string> extra = {}, std::vector<std::string> through = {}) {
    auto env = launcher_env(home_, data_);
    if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS"); keyring_ && bus) env["DBUS_SESSION_BUS_ADDRESS"] = bus;
    for (auto& [k, v] : extra) env[k] = v;
    fs::path program = installed_exe();
    if (!through.empty()) {
      program = through.front();
      through.erase(through.begin());
      through.push_back(installed_exe().string());
    }
    processes_.push_back(std::make_unique<Process>(program, through, env, root_ / "out"));
    return *processes_.back();
  }

  // The launcher's window once it is shown, or empty.
  std::string wait_window() {
    std::string id;
    wait_until([&] { return !(id = launcher_window()).empty(); }, 30s);
    return id;
  }

  static void click(const std::string& window, int x, int y) {
    display_command("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
                    " sleep 0.1 click 1 sleep 0.1 mousemove 0 0");
  }
  static void press_action(const std::string& window) { click(window, k_action_x, k_action_y); }
  // Closes the window with the title bar's button and waits until the close prompt is drawn
  // (its End session button's spot changes), so that the next click meets the prompt, or until
  // `ended` holds, for a close that needs no prompt.
  static bool close_to_prompt(
      const std::string& window, const std::function<bool()>& ended = [] { return false; }) {
    const auto before = window_pixels(window, {{k_end_session_x, k_end_session_y}});
    click(window, k_close_x, k_close_y);
    return wait_until(
        [&] {
          if (ended()) return true;
          const auto now = window_pixels(window, {{k_end_session_x, k_end_session_y}});
          return !now.empty() && now != before;
        },
        10s);
  }

  // A screenshot of the window to look at, kept in the build folder's screens/games_e2e.
  void shot(const std::string& window, const std::string& name) {
    const fs::path folder = fs::current_path() / "screens" / "games_e2e";
    fs::create_directories(folder);
    display_command("import -window " + window + " " + (folder / (name + ".png")).string());
  }

  // Publishes `release` (a "launcher-linux" or "vantorel-linux" entry) in the manifest.
  void publish_manifest(const std::vector<nlohmann::json>& releases) {
    nlohmann::json manifest = {{"schema", 1}, {"bundle_version", "2024.10.3"}, {"releases", releases}};
    service_->put(k_manifest_path, manifest.dump());
  }

  // A game package with the stand-in client, served at k_game_package_path.
  nlohmann::json publish_game() {
    auto package = orvix::testing::finish_package(
        orvix::testing::build_zip({orvix::testing::release_entry("vantorel", "x64", "1.0.0", "vantorel-client"),
                                   file_entry("vantorel-client", read_file(orvix::testing::game_client_program()), true),
                                   file_entry("assets/readme.txt", "assets")}),
        orvix::testing::dev_signing_keys(), orvix::testing::dev_cipher_key());
    service_->put(k_game_package_path, package.bytes);
    return orvix::testing::manifest_entry("vantorel-linux", "1.0.0", service_->base_url() + k_game_package_path,
                                          "vantorel-client", package);
  }


  fs::path game_dir() const { return data_ / "Brennacor" / "Vantorel"; }
  fs::path saved_session_file() const { return home_ / ".config" / "orvix-launcher" / "session-vantorel.json"; }

  // The game installed as a finished installation leaves it, and offered at the same version.
  void install_game() {
    orvix::testing::install_game_client(game_dir());
    write_file(game_dir() / "installed.json",
               R"({"version": "1.0.0", "exe": "vantorel-client", "installed_at": 0, "arch": "x64"})");
    publish_manifest({publish_game()});
  }

  // A session kept by an earlier run: in the keyring when the program runs under the Secret
  // Service of run-with-keyring, else in the 0600 fallback file (there is no session bus).
  void save_session(const std::string& token) {
    const std::string record = R"({"refresh_token":")" + token + R"(","player_id":7,"nickname":"Mira","saved_at":)" +
                               std::to_string(std::time(nullptr)) + "}";
    if (keyring_) {
      ASSERT_EQ(run_command("printf '%s' '" + record + "' | secret-tool store --label=Orvix xdg:schema " +
                            "org.orvix.launcher.Session game vantorel"),
                0);
      return;
    }
    write_file(saved_session_file(), record);
    ::chmod(saved_session_file().c_str(), 0600);
  }
  bool session_saved() const {
    return fs::exists(saved_session_file()) || (keyring_ && run_command("secret-tool lookup game vantorel") == 0);
  }

  // The game server on the dev build's address, answering from `accounts_`; each token it
  // makes is "tok-N", or `game_token_` while that is set (what the game itself would get).
  void start_game_server(orvix::testing::Account account) {
    orvix::testing::AccountsOptions options;
    // The hooks run on the server's threads.
    options.make_token = [this] {
      std::lock_guard lock(hooks_mutex_);
      if (!game_token_.empty()) return std::exchange(game_token_, std::string());
      return "tok-" + std::to_string(++tokens_made_);
    };
    options.on_sign_out = [this](const std::string& email) {
      std::lock_guard lock(hooks_mutex_);
      signed_out_.push_back(email);
    };
    accounts_ = std::make_shared<orvix::testing::AccountsState>(std::vector{std::move(account)}, options);
    orvix::testing::GameServer::Options server_options;
    server_options.port = k_game_server_port;
    server_options.concurrent_connections = 8;
    server_options.io_limit = 10s;
    game_server_ = std::make_unique<orvix::testing::GameServer>(server_options);
    game_server_->set_responder(orvix::testing::accounts_responder(accounts_));
  }
  std::vector<std::string> signed_out() {
    std::lock_guard lock(hooks_mutex_);
    return signed_out_;
  }
  std::string current_token(const std::string& email) const {
    auto account = accounts_->account(email);
    return account ? account->refresh_token : std::string();
  }

  // The game installed, a session saved for it and the server that knows its account; gives
  // the account's e-mail.
  std::string prepare_saved_player() {
    const std::string email = "mira@gmail.com";
    install_game();
    save_session("saved-token");
    start_game_server({email, "Lantern-Quiet-93", "111111", "saved-token", "Mira", 7});
    return email;
  }

  std::map<std::string, std::string> client_env(const fs::path& report, const fs::path& plan) const {
    return {{"VANTOREL_CLIENT_REPORT", report.string()},
            {"VANTOREL_CLIENT_PLAN", plan.string()},
            {"VANTOREL_CLIENT_MAX_WAIT_MS", "20000"}};
  }

  // Quick access with the saved session (the server hands out its first token), then Play.
  void quick_access_and_play(Process& p, const std::string& window, const std::string& email) {
    ASSERT_TRUE(press_until(window, k_quick_access_x, k_quick_access_y, [&] { return current_token(email) == "tok-1"; }))
        << p.stderr_text();
    ASSERT_TRUE(press_until(window, k_action_x, k_action_y, [&] {
      return p.stderr_text().find("Validating session before launching vantorel") != std::string::npos;
    })) << p.stderr_text();
  }

  // Presses `x`, `y` until `done` holds, each press given 1.5 s to show its effect.
  bool press_until(const std::string& window, int x, int y, const std::function<bool()>& done) {
    return wait_until([&] {
      if (done()) return true;
      click(window, x, y);
      return wait_until(done, 1500ms);
    }, 30s);
  }

  fs::path root_, home_, data_;
  std::unique_ptr<orvix::testing::HttpsService> service_;
  std::shared_ptr<orvix::testing::AccountsState> accounts_;
  std::unique_ptr<orvix::testing::GameServer> game_server_;
  std::string game_token_;
  // The session is kept in the Secret Service (see save_session).
  bool keyring_ = false;
  int tokens_made_ = 0;
  std::mutex hooks_mutex_;
  std::vector<std::string> signed_out_;
  std::vector<std::unique_ptr<Process>> processes_;
};

TEST_F(GamesE2eTest, FailedSwapCopyRestartsTheOldLauncherWhichReportsItAndOffersTryAgain) {
  // A file of the installation that the package lacks, larger than any file the launcher and
  // the swap script it starts may write: the swap's copy fails as on a full disk, before
  // anything is replaced.
  constexpr std::size_t limit = 16 << 20;
  write_file(install_dir() / "kept.bin", std::string(limit + 4096, 'k'));
  const std::string old_exe = read_file(installed_exe());
  auto package = orvix::testing::finish_package(
      orvix::testing::build_zip({orvix::testing::release_entry("launcher", "x64", "0.2.0", "orvix-launcher"),
                                 file_entry("orvix-launcher", "#!/bin/sh\nexit 0\n", true),
                                 file_entry("0assets/logo.txt", "logo")}),
      orvix::testing::dev_signing_keys());
  service_->put(k_launcher_package_path, package.bytes);
  publish_manifest({orvix::testing::manifest_entry("launcher-linux", "0.2.0",
                                                   service_->base_url() + k_launcher_package_path, "orvix-launcher",
                                                   package)});
  const fs::path marker = data_ / "Orvix" / "self_update" / "swap_failed";

  auto& first = start({}, {"/usr/bin/prlimit", "--fsize=" + std::to_string(limit), "--"});
  const std::string window = wait_window();
  ASSERT_FALSE(window.empty()) << first.stderr_text();
  ASSERT_TRUE(wait_until([&] { return first.stderr_text().find("launcher update available: 0.2.0") != std::string::npos; }))
      << first.stderr_text();
  shot(window, "launcher-update-offered");
  press_action(window);
  // The update is staged, the launcher leaves with status 0 and the swap script takes over.
  ASSERT_EQ(first.wait_exit(30s), 0) << first.stderr_text();
  EXPECT_NE(first.stderr_text().find("Updating launcher 0.1.11 -> 0.2.0"), std::string::npos) << first.stderr_text();
  EXPECT_NE(first.stderr_text().find("Launcher update staged"), std::string::npos) << first.stderr_text();

  // The script restarts the old launcher, which reads the marker ("1\n") and deletes it.
  ASSERT_TRUE(wait_until([&] { return !processes_running(installed_exe()).empty(); }, 30s))
      << read_file(data_ / "Orvix" / "self_update" / "swap.log");
  EXPECT_NE(read_file(data_ / "Orvix" / "self_update" / "swap.log").find("troca falhou"), std::string::npos);
  EXPECT_TRUE(wait_until([&] { return !fs::exists(marker); }, 30s));
  EXPECT_EQ(read_file(installed_exe()), old_exe) << "the launcher files stay as they were";
  std::string restarted;
  ASSERT_TRUE(wait_until([&] { return !(restarted = launcher_window()).empty(); }, 30s));
  // Its output goes nowhere: the button's "Try again" is what the player sees of the report.
  std::this_thread::sleep_for(1s);  // a few frames for the first drawing
  shot(restarted, "launcher-update-swap-failed");
  for (pid_t pid : processes_running(installed_exe())) ::kill(pid, SIGTERM);
  EXPECT_TRUE(wait_until([&] { return processes_running(installed_exe()).empty(); }, 20s));
}

TEST_F(GamesE2eTest, CheckingThenAFailedDownloadRetriedThenInstalledWithTheThreatNotice) {
  publish_manifest({publish_game()});
  // The manifest is held for a while: the game stays in Checking, whose button offers nothing.
  orvix::testing::PathBehaviour held;
  held.stall_after = 0;
  held.stall_for = 3s;
  service_->behave(k_manifest_path, held);
  orvix::testing::PathBehaviour refused;
  refused.status = 500;
  service_->behave(k_game_package_path, refused);

  auto& p = start();
  const std::string window = wait_window();
  ASSERT_FALSE(window.empty()) << p.stderr_text();
  ASSERT_TRUE(wait_until([&] { return service_->request_count(k_manifest_path) == 1; }));
  shot(window, "game-checking");
  press_action(window);

  // Once the manifest is in, the game is not installed and its button downloads; the presses
  // made while checking asked for nothing.
  const std::string log_failed = "vantorel download failed";
  bool downloaded = wait_until([&] {
    if (service_->request_count(k_game_package_path) > 0) return true;
    press_action(window);
    return wait_until([&] { return service_->request_count(k_game_package_path) > 0; }, 1500ms);
  }, 30s);
  ASSERT_TRUE(downloaded) << p.stderr_text();
  ASSERT_TRUE(wait_until([&] { return p.stderr_text().find(log_failed) != std::string::npos; })) << p.stderr_text();
  EXPECT_EQ(service_->request_count(k_game_package_path), 1u);
  shot(window, "game-download-failed");

  // "Try again" downloads again, now answered.
  service_->behave(k_game_package_path, {});
  press_action(window);
  ASSERT_TRUE(wait_until([&] { return p.stderr_text().find("vantorel downloaded and verified") != std::string::npos; }, 30s))
      << p.stderr_text();
  EXPECT_EQ(service_->request_count(k_game_package_path), 2u);
  std::this_thread::sleep_for(300ms);  // the frame that shows "Install"
  shot(window, "game-ready-to-install");
  press_action(window);
  ASSERT_TRUE(wait_until([&] { return p.stderr_text().find("vantorel 1.0.0 installed") != std::string::npos; }, 30s))
      << p.stderr_text();
  EXPECT_NE(p.stdout_text().find("[INFO] Possible threat warning: Your operating system's protection may flag the game"),
            std::string::npos)
      << p.stdout_text();
  std::this_thread::sleep_for(300ms);
  shot(window, "game-installed");
  EXPECT_EQ(service_->request_count(k_game_package_path), 2u);
  ::kill(p.pid(), SIGTERM);
  EXPECT_EQ(p.wait_exit(20s), 0) << p.stderr_text();
}

TEST_F(GamesE2eTest, QuickAccessPlayReturnedSessionAndEndSessionLogsItOut) {
  const std::string email = prepare_saved_player();
  const fs::path report = root_ / "client-report.json";
  const fs::path trigger = root_ / "client-return";
  const std::string returned = R"({"refresh_token":"game-token","player_id":7,"nickname":"Mira","persistent":true,"created_at":)" +
                               std::to_string(std::time(nullptr)) + "}";
  orvix::testing::write_client_plan(root_ / "client-plan", {"wait-file " + trigger.string(), "return-slot " + returned, "exit 0"});

  auto& p = start(client_env(report, root_ / "client-plan"));
  const std::string window = wait_window();
  ASSERT_FALSE(window.empty()) << p.stderr_text();
  shot(window, "quick-access-offered");
  ASSERT_NO_FATAL_FAILURE(quick_access_and_play(p, window, email));

  // The client starts as the launcher promises: no arguments, in its folder, descriptors 0-2 only.
  auto r = orvix::testing::wait_client_report(report, 20s);
  ASSERT_TRUE(r) << p.stderr_text();
  const std::string folder = fs::canonical(game_dir()).string();
  EXPECT_EQ((*r)["argv"].size(), 1u) << r->dump();
  EXPECT_EQ((*r)["cwd"], folder);
  EXPECT_EQ((*r)["env"].value("VANTOREL_ASSET_ROOT", std::string("(unset)")), folder);
  EXPECT_FALSE((*r)["env"].contains("VANTOREL_MANIFEST_DIR"));
  EXPECT_EQ((*r)["fds"], nlohmann::json::array({0, 1, 2}));
  EXPECT_EQ((*r)["sig_blk"], "0000000000000000");
  EXPECT_EQ((*r)["sig_ign"], "0000000000000000");
  ASSERT_TRUE((*r)["handoff"].is_object()) << r->dump();
  EXPECT_EQ((*r)["handoff"]["mode"], 0600);
  EXPECT_EQ(nlohmann::json::parse((*r)["handoff"]["bytes"].get<std::string>())["refresh_token"], current_token(email));
  EXPECT_NE(p.stderr_text().find("vantorel launched (pid " + std::to_string((*r)["pid"].get<int>()) + ")"),
            std::string::npos);
  EXPECT_TRUE(wait_until([&] { return wm_state(window).find("Iconic") != std::string::npos; }, 10s)) << wm_state(window);

  // The game renews the session on its own and hands the new token back as it exits.
  {
    std::lock_guard lock(hooks_mutex_);
    game_token_ = "game-token";
  }
  orvix::testing::AccountsState::Connection game_connection;
  accounts_->answer(protocol::ClientMessage{protocol::client::RefreshSession{SecretString(current_token(email))}},
                    game_connection);
  ASSERT_EQ(current_token(email), "game-token");
  write_file(trigger, "");
  ASSERT_TRUE(wait_until([&] { return p.stderr_text().find("vantorel exited") != std::string::npos; })) << p.stderr_text();
  EXPECT_TRUE(wait_until([&] { return wm_state(window).find("Normal") != std::string::npos; }, 10s)) << wm_state(window);
  EXPECT_TRUE(wait_until([&] { return is_active(window); }, 10s)) << display_command("xprop -root _NET_ACTIVE_WINDOW");
  shot(window, "game-returned");

  // End session: the close prompt's "End session" ends the returned token on the server.
  ASSERT_TRUE(close_to_prompt(window)) << p.stderr_text();
  shot(window, "close-prompt");
  click(window, k_end_session_x, k_end_session_y);
  ASSERT_EQ(p.wait_exit(20s), 0) << p.stderr_text();
  EXPECT_EQ(signed_out(), std::vector<std::string>{email}) << p.stderr_text();
  EXPECT_EQ(current_token(email), "");
  EXPECT_FALSE(fs::exists(saved_session_file()));
  EXPECT_NE(p.stderr_text().find("Logout finished"), std::string::npos) << p.stderr_text();
}

// Run once as it is and once under run-with-keyring (ctest's games_e2e_ban_notice_keyring).
TEST_F(GamesE2eTest, ABanNoticeAtTheClientsExitShowsTheEmailFormAndThePenaltyAndForgetsTheSession) {
  const char* secret_service = std::getenv("ORVIX_TEST_SECRET_SERVICE");
  keyring_ = secret_service && std::string_view(secret_service) == "unlocked";
  const std::string email = prepare_saved_player();
  ASSERT_TRUE(session_saved());
  const fs::path report = root_ / "client-report.json";
  orvix::testing::write_client_plan(
      root_ / "client-plan",
      {R"(logout-slot {"status":"B","penalties":[{"category":"H","reason":"Speed hack in ranked games",)"
       R"("evidence":"Replay 4411","created_at_unix_s":1700000000}]})",
       "exit 0"});
  auto& p = start(client_env(report, root_ / "client-plan"));
  const std::string window = wait_window();
  ASSERT_FALSE(window.empty()) << p.stderr_text();
  ASSERT_NO_FATAL_FAILURE(quick_access_and_play(p, window, email));
  ASSERT_TRUE(wait_until([&] { return p.stderr_text().find("vantorel ended the session — back to login") != std::string::npos; }))
      << p.stderr_text();
  // The line comes just before the saved session is cleared, in the same frame.
  EXPECT_TRUE(wait_until([&] { return !session_saved(); }, 5s));
  EXPECT_TRUE(wait_until([&] { return wm_state(window).find("Normal") != std::string::npos; }, 10s)) << wm_state(window);
  std::this_thread::sleep_for(500ms);  // the dialog's first frame, for the picture
  shot(window, "ban-notice-penalty-dialog");
  ::kill(p.pid(), SIGTERM);
  EXPECT_EQ(p.wait_exit(20s), 0) << p.stderr_text();
  EXPECT_FALSE(session_saved());
}

TEST_F(GamesE2eTest, EndSessionWithASilentServerKillsTheClientHidesAtOnceAndExitsAtTheDeadline) {
  const std::string email = prepare_saved_player();
  const fs::path report = root_ / "client-report.json";
  // A client that would outlive a polite request to stop.
  orvix::testing::write_client_plan(root_ / "client-plan", {"ignore-term", "hang"});
  auto& p = start(client_env(report, root_ / "client-plan"));
  const std::string window = wait_window();
  ASSERT_FALSE(window.empty()) << p.stderr_text();
  ASSERT_NO_FATAL_FAILURE(quick_access_and_play(p, window, email));
  auto r = orvix::testing::wait_client_report(report, 20s);
  ASSERT_TRUE(r) << p.stderr_text();
  const pid_t client = (*r)["pid"].get<int>();
  ASSERT_TRUE(wait_until([&] { return wm_state(window).find("Iconic") != std::string::npos; }, 10s));

  // From here the server says nothing after its hello: the logout can never finish.
  accounts_->set_fault(orvix::testing::ConnectionFault::Stall);
  // Back to the window, as a player would from the taskbar, and End session.
  display_command("xdotool windowactivate --sync " + window);
  ASSERT_TRUE(wait_until([&] { return wm_state(window).find("Normal") != std::string::npos; }, 10s));
  ASSERT_TRUE(close_to_prompt(window)) << p.stderr_text();
  click(window, k_end_session_x, k_end_session_y);
  const auto pressed = std::chrono::steady_clock::now();
  EXPECT_TRUE(wait_until([&] { return process_gone(client); }, 5s)) << "the client is killed";
  EXPECT_TRUE(wait_until([&] { return launcher_window().empty(); }, 2s)) << "the window goes at once";
  // The waiter holds the process until the 8 s deadline, then it ends with status 0.
  EXPECT_FALSE(p.wait_exit(6s)) << p.stderr_text();
  ASSERT_EQ(p.wait_exit(15s), 0) << p.stderr_text();
  EXPECT_GE(std::chrono::steady_clock::now() - pressed, 7s);
  EXPECT_EQ(signed_out(), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(saved_session_file()));
  EXPECT_NE(p.stderr_text().find("Closing vantorel (pid " + std::to_string(client) + ")"), std::string::npos)
      << p.stderr_text();
}

TEST_F(GamesE2eTest, CloseDuringADownloadEndsWithStatusZero) {
  // A package large enough, and served slowly enough, to be still downloading at the close.
  auto package = orvix::testing::finish_package(
      orvix::testing::build_zip({orvix::testing::release_entry("vantorel", "x64", "1.0.0", "vantorel-client"),
                                 file_entry("vantorel-client", read_file(orvix::testing::game_client_program()), true)}),
      orvix::testing::dev_signing_keys());
  service_->put(k_game_package_path, package.bytes);
  orvix::testing::PathBehaviour slow;
  slow.throttle_bytes_per_second = 16 * 1024;
  service_->behave(k_game_package_path, slow);
  publish_manifest({orvix::testing::manifest_entry("vantorel-linux", "1.0.0", service_->base_url() + k_game_package_path,
                                                   "vantorel-client", package)});
  auto& p = start();
  const std::string window = wait_window();
  ASSERT_FALSE(window.empty()) << p.stderr_text();
  ASSERT_TRUE(press_until(window, k_action_x, k_action_y, [&] { return service_->request_count(k_game_package_path) > 0; }))
      << p.stderr_text();
  std::this_thread::sleep_for(500ms);  // some progress, for the picture
  shot(window, "game-downloading");
  // A prompt may ask first; its "Close" closes only the launcher.
  ASSERT_TRUE(close_to_prompt(window, [&] { return !p.running(); })) << p.stderr_text();
  if (p.running()) click(window, k_prompt_close_x, k_prompt_close_y);
  ASSERT_EQ(p.wait_exit(20s), 0) << p.stderr_text();
  EXPECT_EQ(p.stderr_text().find("downloaded and verified"), std::string::npos) << "closed while downloading";
}

}  // namespace
}  // namespace orvix::e2e
