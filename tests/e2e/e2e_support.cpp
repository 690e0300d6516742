#include "tests/e2e/e2e_support.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include "build_paths.hpp"

namespace orvix::e2e {
namespace {

// A helper process (Xvfb, openbox) that lives as long as the test program.
struct Helper {
  pid_t pid = -1;
  ~Helper() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

Helper g_xvfb, g_openbox;
std::string g_display;
std::vector<std::string> g_left_out;

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int out_fd, int err_fd) {
  std::vector<char*> a, e;
  for (auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  for (auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
  e.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null_fd = ::open("/dev/null", O_RDWR);
    ::dup2(null_fd, STDIN_FILENO);
    ::dup2(out_fd >= 0 ? out_fd : null_fd, STDOUT_FILENO);
    ::dup2(err_fd >= 0 ? err_fd : null_fd, STDERR_FILENO);
    ::setpgid(0, 0);
    ::execve(a[0], a.data(), e.data());
    ::_exit(127);
  }
  return pid;
}

std::vector<std::string> env_list(const std::map<std::string, std::string>& env) {
  std::vector<std::string> out;
  for (const auto& [k, v] : env) out.push_back(k + "=" + v);
  return out;
}

std::string which(const std::string& tool) {
  for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    const fs::path p = fs::path(dir) / tool;
    if (::access(p.c_str(), X_OK) == 0) return p;
  }
  return {};
}

int next_process_number() {
  static int n = 0;
  return ++n;
}

}  // namespace

fs::path dist_dir() { return orvix::testing::dist_dir(); }

const std::string& Display::name() {
  if (!g_display.empty()) return g_display;
  const std::string xvfb = which("Xvfb");
  if (xvfb.empty()) std::abort();
  // A display number of our own rather than Xvfb's pick: inside a loopback-only network
  // namespace Xvfb judges a number free by its abstract socket, which is private to the
  // namespace, so parallel test programs all pick :0 and all but one die on its lock file.
  // A number whose lock is held makes Xvfb exit before it reports ready; then the next is tried.
  const int first = 100 + static_cast<int>(::getpid() % 400) * 2;
  for (int number = first; number < first + 64 && g_display.empty(); ++number) {
    if (fs::exists("/tmp/.X" + std::to_string(number) + "-lock")) continue;
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) std::abort();
    const int write_fd = ::fcntl(pipe_fds[1], F_DUPFD, 10);
    std::vector<std::string> argv = {xvfb, ":" + std::to_string(number), "-displayfd", std::to_string(write_fd),
                                     "-screen", "0", "1600x1000x24", "-nolisten", "tcp"};
    for (const std::string& extension : g_left_out) argv.insert(argv.end(), {"-extension", extension});
    const pid_t pid = spawn(argv, {"PATH=/usr/bin:/bin"}, -1, -1);
    ::close(write_fd);
    ::close(pipe_fds[1]);
    std::string reported;
    char c;
    while (::read(pipe_fds[0], &c, 1) == 1 && c != '\n') reported.push_back(c);
    ::close(pipe_fds[0]);
    if (reported.empty()) {
      ::waitpid(pid, nullptr, 0);
      continue;
    }
    g_xvfb.pid = pid;
    g_display = ":" + reported;
  }
  if (g_display.empty()) std::abort();
  return g_display;
}

bool Display::leave_out_extension(const std::string& extension) {
  const bool left_out = std::find(g_left_out.begin(), g_left_out.end(), extension) != g_left_out.end();
  if (!g_display.empty()) return left_out;
  if (!left_out) g_left_out.push_back(extension);
  return true;
}

pid_t Display::server_pid() {
  name();
  return g_xvfb.pid;
}

bool Display::ensure_window_manager() {
  if (g_openbox.pid > 0) return true;
  const std::string openbox = which("openbox");
  if (openbox.empty()) return false;
  // Its messages go to a file of this program, shown when it does not come up.
  const fs::path log = fs::temp_directory_path() / ("orvix-openbox." + std::to_string(::getpid()));
  const auto start = [&] {
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    g_openbox.pid = spawn({openbox, "--sm-disable"},
                          {"PATH=/usr/bin:/bin", "DISPLAY=" + name(), "HOME=/tmp",
                           "DBUS_SESSION_BUS_ADDRESS=disabled:"},
                          -1, fd);
    if (fd >= 0) ::close(fd);
  };
  start();
  // xprop exits 0 whether or not the property exists, so readiness is read from what it prints.
  // The supporting-window property is set the moment openbox takes the screen, well before it
  // handles map requests; a window mapped in that gap is never mapped, and SDL then waits for its
  // MapNotify forever. The client list is set at the end of openbox's start-up. An openbox that
  // ended before that is started again, a few times at most; a loaded machine can take many
  // seconds, and the bound only keeps a hang from lasting.
  int restarts = 0;
  const bool ready = wait_until(
      [&] {
        if (::waitpid(g_openbox.pid, nullptr, WNOHANG) == g_openbox.pid && restarts++ < 3) start();
        std::string out;
        return run_command("DISPLAY=" + name() + " xprop -root _NET_CLIENT_LIST", &out) == 0 &&
               out.find("(WINDOW)") != std::string::npos;
      },
      std::chrono::seconds(60));
  if (!ready) std::fprintf(stderr, "openbox on %s did not come up (%d restarts):\n%s\n", name().c_str(), restarts,
                           read_file(log).c_str());
  std::error_code ignored;
  fs::remove(log, ignored);
  return ready;
}

Process::Process(const fs::path& program, std::vector<std::string> args, std::map<std::string, std::string> env,
                 const fs::path& output_dir)
    : out_(output_dir / ("stdout." + std::to_string(next_process_number()))),
      err_(output_dir / ("stderr." + std::to_string(next_process_number()))) {
  fs::create_directories(output_dir);
  const int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  args.insert(args.begin(), program.string());
  pid_ = spawn(args, env_list(env), out, err);
  ::close(out);
  ::close(err);
}

Process::~Process() { stop(); }

std::optional<int> Process::wait_exit(std::chrono::milliseconds limit) {
  if (reaped_) return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  const bool ended = wait_until(
      [&] {
        const pid_t r = ::waitpid(pid_, &status_, WNOHANG);
        if (r == pid_) reaped_ = true;
        return reaped_;
      },
      limit);
  if (!ended) return std::nullopt;
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

bool Process::running() { return !wait_exit(std::chrono::milliseconds(0)).has_value(); }

void Process::stop() {
  if (pid_ <= 0 || reaped_) return;
  ::kill(pid_, SIGTERM);
  if (!wait_exit(std::chrono::seconds(5))) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status_, 0);
    reaped_ = true;
  }
}

std::string Process::stdout_text() const { return read_file(out_); }
std::string Process::stderr_text() const { return read_file(err_); }

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::map<std::string, std::string> launcher_env(const fs::path& home, const fs::path& data) {
  return {
      {"PATH", "/usr/bin:/bin"},
      {"HOME", home.string()},
      {"XDG_DATA_HOME", data.string()},
      {"XDG_CONFIG_HOME", (home / ".config").string()},
      {"DISPLAY", Display::name()},
      {"SDL_FRAMEBUFFER_ACCELERATION", "0"},
      {"SDL_RENDER_DRIVER", "software"},
      {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
      {"ORVIX_LOG", "info"},
  };
}

int run_command(const std::string& command, std::string* output) {
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) text += buf;
  const int status = ::pclose(p);
  if (output) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> window_pixels(const std::string& window, const std::vector<std::pair<int, int>>& points) {
  std::string format;
  for (const auto& [x, y] : points) format += "%[pixel:p{" + std::to_string(x) + "," + std::to_string(y) + "}] ";
  std::string out;
  // import finding no window of that id (one that has just closed) grabs the server and waits
  // for the pointer to pick a window, which nothing here does: every X client stops with it.
  if (run_command("DISPLAY=" + Display::name() + " timeout 5 import -window " + window +
                      " miff:- | convert - -format '" + format + "' info:-",
                  &out) != 0)
    return {};
  std::vector<std::string> colours;
  std::istringstream words(out);
  for (std::string colour; words >> colour;) colours.push_back(colour);
  return colours.size() == points.size() ? colours : std::vector<std::string>{};
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& path, const std::string& text) {
  // A new file renamed over the old one: the old one may be an executable that a process of the
  // test ran a moment ago, which the kernel can still hold against writing (ETXTBSY).
  fs::create_directories(path.parent_path());
  fs::path staged = path;
  staged += ".e2e-new";
  std::ofstream(staged, std::ios::binary | std::ios::trunc) << text;
  fs::rename(staged, path);
}

}  // namespace orvix::e2e
