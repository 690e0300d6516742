#include "src/packages/self_update.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "src/base/file_io.hpp"
#include "src/base/result.hpp"
#include "src/base/text.hpp"
#include "src/packages/background_sha256.hpp"
#include "src/packages/digest.hpp"
#include "src/packages/package_crypto.hpp"
#include "src/packages/package_download.hpp"
#include "src/packages/package_extract.hpp"
#include "src/packages/package_install.hpp"
#include "src/shell/paths.hpp"

extern char** environ;

namespace orvix::launcher::packages {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::string_view k_launcher_components[] = {"launcher"};

std::string errno_text(int e) { return std::strerror(e); }

fs::path work_dir() { return shell::launcher_data_dir() / "self_update"; }

Expected<fs::path, std::string> running_executable() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return unexpected(ec.message());
  return exe;
}

void remove_quietly(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

// The downloaded package: its digest, taken on the way, and the descriptor it was written
// through, which the unpacking reads again (the name is never opened a second time).
struct DownloadedPackage {
  packages::Digest digest{};
  base::Fd file;
};

// Streams the package into `target`, created afresh, feeding the digest; raw texts except for
// the request.
Expected<DownloadedPackage, base::Error> download_package(const packages::Release& release, bool allow_http,
                                                          const fs::path& target,
                                                          std::optional<Clock::time_point>& last_progress,
                                                          const packages::GameTaskSender& sender,
                                                          const SelfUpdateSettings& settings) {
  net::HttpsClientOptions options = settings.client;
  options.connect_timeout = std::chrono::seconds(15);
  options.request_timeout.reset();
  options.stall_timeout = settings.stall_timeout;
  options.allow_http = allow_http;
  auto client = net::HttpsClient::create(options);
  if (!client) return unexpected(base::Error::plain(client.error()));

  base::Fd file;
  int fd = -1;
  std::uint64_t total = 0;
  std::uint64_t received = 0;
  std::optional<packages::BackgroundSha256> sha;
  auto on_head = [&](const net::ResponseHead& head) -> net::HandlerResult {
    total = head.content_length && *head.content_length != 0 ? *head.content_length : release.size;
    auto created = base::create_fresh_file(target);
    if (!created) return unexpected(base::Error::plain(errno_text(created.error())));
    file = std::move(*created);
    fd = file.get();
    sha.emplace();
    return Ok{};
  };
  auto on_body = [&](std::span<const unsigned char> chunk) -> net::HandlerResult {
    for (std::span<const unsigned char> rest = chunk; !rest.empty();) {
      ssize_t n = ::write(fd, rest.data(), rest.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0)
        return unexpected(
            base::Error::plain(n == 0 ? std::string("write accepted no bytes") : errno_text(errno)));
      rest = rest.subspan(static_cast<std::size_t>(n));
    }
    sha->update(chunk);
    received += chunk.size();
    if (total != 0) {
      float progress = std::min(1.0f, static_cast<float>(received) / static_cast<float>(total));
      auto now = settings.now();
      if (!last_progress || now - *last_progress >= packages::k_progress_interval || progress >= 1.0f) {
        last_progress = now;
        sender.send(packages::LauncherUpdateProgress{progress});
      }
    }
    return Ok{};
  };
  auto result = client->get(release.url, on_head, on_body);
  if (!result) {
    const auto& f = result.error();
    if (f.stage == net::HttpFailureStage::Request && !f.by_handler) {
      return unexpected(base::Error("install-error-download", {base::Arg{"error", f.text}}));
    }
    if (f.by_handler) return unexpected(f.handler_error);
    return unexpected(base::Error::plain(f.text));
  }
  if (!sha) return unexpected(base::Error::plain("no response body"));
  return DownloadedPackage{sha->finish(), std::move(file)};
}

// Opens the archive from the package's own descriptor, which it takes over.
Expected<packages::ZipArchive, base::Error> open_launcher_package(const fs::path& package, base::Fd file,
                                                                  bool encrypted) {
  if (!encrypted) return base::plain_failure(packages::ZipArchive::open_fd(file.release()));
  int in = file.get();
  // Decrypted into an unnamed scratch file next to the package, never whole in memory.
  std::string pattern = package.string() + ".plain-XXXXXX";
  int plain = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (plain < 0) return unexpected(base::Error::plain(errno_text(errno)));
  ::unlink(pattern.c_str());
  auto decrypted = decrypt_package_file(in, plain);
  if (!decrypted) {
    ::close(plain);
    return unexpected(decrypted.error().message);
  }
  return base::plain_failure(packages::ZipArchive::open_fd(plain));
}

// Starts the script in a process group of its own, so that a late script can be stopped.
Expected<pid_t, std::string> start_script(const fs::path& script, const fs::path& work,
                                          const fs::path& staging, const fs::path& exe) {
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    std::string_view v(*e);
    if (v.starts_with("ORVIX_SWAP_")) continue;
    env_text.emplace_back(v);
  }
  env_text.push_back("ORVIX_SWAP_WORK=" + work.string());
  env_text.push_back("ORVIX_SWAP_PID=" + std::to_string(::getpid()));
  env_text.push_back("ORVIX_SWAP_STAGING=" + staging.string());
  env_text.push_back("ORVIX_SWAP_INSTALL=" + exe.parent_path().string());
  env_text.push_back("ORVIX_SWAP_EXE=" + exe.string());
  env_text.push_back("ORVIX_SWAP_FAILED=" + swap_failed_marker_path().string());
  std::vector<char*> envp;
  for (auto& s : env_text) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string sh = "/bin/sh";
  std::string script_text = script.string();
  char* argv[] = {sh.data(), script_text.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, work.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, sh.c_str(), &actions, &attr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return unexpected(errno_text(rc));
  return pid;
}

}  // namespace

fs::path swap_failed_marker_path() { return work_dir() / "swap_failed"; }

std::string swap_script_text() {
  // The new folder is built beside the installed one and swapped in once it is complete, so the
  // launcher that is started again is all old or all new: a full disk or a kill during the copy
  // leaves the installed folder as it was. The package's files come first, into folders made
  // fresh; the regular files and folders of the installed folder that the package lacks are
  // added, never a link (the package holds none either), so nothing in the folder that runs
  // leads out. The swap is one exchange of the two folders, done by the installed launcher
  // (the build that wrote this script); where the file system cannot exchange, two renames that
  // the same launcher process makes one right after the other, and a kill between them leaves
  // the old folder beside, which the next run of the script (or the launcher's
  // self-installation) renames back before anything else: a swap folder is never removed while
  // the installed folder is missing.
  return "#!/bin/sh\n"
         "LOG=\"$ORVIX_SWAP_WORK/swap.log\"\n"
         "echo ok > \"$ORVIX_SWAP_WORK/swap.started\"\n"
         "echo \"$(/bin/date) swap iniciado, esperando o launcher fechar\" > \"$LOG\"\n"
         "while /bin/kill -0 \"$ORVIX_SWAP_PID\" 2>/dev/null; do /bin/sleep 0.5; done\n"
         "echo \"$(/bin/date) launcher fechou, copiando\" >> \"$LOG\"\n"
         "EXE_NAME=\"${ORVIX_SWAP_EXE##*/}\"\n"
         "NEW=\"${ORVIX_SWAP_INSTALL%/*}/.${ORVIX_SWAP_INSTALL##*/}.swap-new\"\n"
         "OLD=\"${ORVIX_SWAP_INSTALL%/*}/.${ORVIX_SWAP_INSTALL##*/}.swap-old\"\n"
         "absent() { [ ! -e \"$1\" ] && [ ! -L \"$1\" ]; }\n"
         "real_dir() { [ -d \"$1\" ] && [ ! -L \"$1\" ]; }\n"
         "if absent \"$ORVIX_SWAP_INSTALL\" && real_dir \"$OLD\"; then\n"
         "  /bin/mv -T \"$OLD\" \"$ORVIX_SWAP_INSTALL\" && echo \"$(/bin/date) pasta antiga restaurada\" >> "
         "\"$LOG\"\n"
         "fi\n"
         "keep_old() {\n"
         "  for f in \"$ORVIX_SWAP_INSTALL/$1\"* \"$ORVIX_SWAP_INSTALL/$1\".[!.]* "
         "\"$ORVIX_SWAP_INSTALL/$1\"..?*; do\n"
         "    absent \"$f\" && continue\n"
         "    [ -L \"$f\" ] && continue\n"
         "    t=\"$NEW/$1${f##*/}\"\n"
         "    if real_dir \"$f\"; then\n"
         "      if absent \"$t\"; then /bin/mkdir \"$t\" || return 1; fi\n"
         "      if real_dir \"$t\"; then keep_old \"$1${f##*/}/\" || return 1; fi\n"
         "    elif [ -f \"$f\" ] && absent \"$t\"; then\n"
         "      /bin/cp -p \"$f\" \"$t\" || return 1\n"
         "    fi\n"
         "  done\n"
         "}\n"
         "build_new() {\n"
         "  real_dir \"$ORVIX_SWAP_INSTALL\" &&\n"
         "    /bin/rm -rf \"$NEW\" \"$OLD\" && absent \"$NEW\" && absent \"$OLD\" &&\n"
         "    /bin/cp -RPp \"$ORVIX_SWAP_STAGING\" \"$NEW\" && keep_old \"\" &&\n"
         "    [ -f \"$NEW/$EXE_NAME\" ] && [ ! -L \"$NEW/$EXE_NAME\" ] && /bin/chmod 755 \"$NEW/$EXE_NAME\" "
         "&&\n"
         "    /bin/sync -f \"$NEW\"\n"
         "}\n"
         "swap_in() {\n"
         "  \"$ORVIX_SWAP_EXE\" " +
         std::string(k_exchange_option) +
         " \"$NEW\" \"$ORVIX_SWAP_INSTALL\" \"$OLD\" </dev/null >/dev/null 2>&1\n"
         "}\n"
         "if build_new && swap_in; then\n"
         "  /bin/rm -rf \"$ORVIX_SWAP_STAGING\"\n"
         "  echo \"$(/bin/date) troca concluida\" >> \"$LOG\"\n"
         "  real_dir \"$ORVIX_SWAP_INSTALL\" && /bin/rm -rf \"$OLD\" \"$NEW\"\n"
         "else\n"
         "  real_dir \"$ORVIX_SWAP_INSTALL\" && /bin/rm -rf \"$NEW\"\n"
         "  echo 1 > \"$ORVIX_SWAP_FAILED\"\n"
         "  echo \"$(/bin/date) troca falhou\" >> \"$LOG\"\n"
         "fi\n"
         "\"$ORVIX_SWAP_EXE\" >/dev/null 2>&1 &\n"
         "/bin/rm -f \"$0\"\n";
}

std::optional<int> run_exchange_command(int argc, char** argv) {
  if (argc != 5 || argv[1] != k_exchange_option) return std::nullopt;
  const char *fresh = argv[2], *installed = argv[3], *aside = argv[4];
  if (::renameat2(AT_FDCWD, fresh, AT_FDCWD, installed, RENAME_EXCHANGE) == 0) return 0;
  // Only a file system that cannot exchange falls back (network and FAT-family file systems, many
  // FUSE ones): any other failure moves nothing. The two renames follow each other in this one
  // process, no program started between them, so that the moment without a launcher folder is
  // as short as it can be; a kill or power loss there leaves the old folder at <aside>, which the
  // swap's next run and the launcher's self-installation rename back first.
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != ENOTSUP) return 1;
  if (::rename(installed, aside) != 0) return 1;
  if (::rename(fresh, installed) == 0) return 0;
  (void)::rename(aside, installed);
  return 1;
}

Expected<Ok, base::Error> run_self_update(const packages::Release& release, bool allow_http,
                                          std::optional<Clock::time_point>& last_progress,
                                          const packages::GameTaskSender& sender,
                                          const SelfUpdateSettings& settings) {
  std::error_code ec;
  auto exe = running_executable();
  if (!exe) return unexpected(base::Error::plain(exe.error()));
  fs::path exe_canonical = fs::canonical(*exe, ec);
  if (ec) return unexpected(base::Error::plain(ec.message()));
  fs::path installed = fs::canonical(shell::launcher_data_dir() / "launcher", ec);
  if (ec || installed != exe_canonical.parent_path())
    return unexpected(base::Error("launcher-update-error-readonly"));

  fs::path work = work_dir();
  fs::path staging = work / "staging";
  // What an earlier attempt left must go, at any depth, or it would be swapped in with the new files.
  if (auto removed = base::remove_tree(staging); !removed)
    return unexpected(base::Error::plain(std::string(std::strerror(removed.error()))));
  fs::create_directories(staging, ec);
  if (ec) return unexpected(base::Error::plain(ec.message()));
  if (auto ok = net::require_https(release.url, allow_http); !ok) return unexpected(ok.error());
  fs::create_directories(work, ec);
  if (ec) return unexpected(base::Error::plain(ec.message()));

  fs::path package = work / "launcher-update.pkg";
  auto downloaded = download_package(release, allow_http, package, last_progress, sender, settings);
  if (!downloaded) return unexpected(downloaded.error());
  if (!packages::digest_text_equal(packages::digest_hex(downloaded->digest), release.sha256)) {
    remove_quietly(package);
    return unexpected(base::Error("install-error-corrupted"));
  }
  if (auto ok = verify_package_signature(downloaded->digest, release.signature); !ok) {
    remove_quietly(package);
    return unexpected(ok.error());
  }

  auto archive = open_launcher_package(package, std::move(downloaded->file), release.encrypted);
  if (!archive) return unexpected(archive.error());
  if (auto ok = packages::check_release_metadata(*archive, k_launcher_components, release); !ok) {
    return unexpected(ok.error());
  }
  if (auto ok = packages::unpack_archive(*archive, staging, packages::ExtractTexts::Raw, {},
                                         packages::LinkEntries::Refused);
      !ok)
    return unexpected(ok.error());
  remove_quietly(package);

  auto current = running_executable();
  if (!current) return unexpected(base::Error::plain(current.error()));
  if (!current->has_parent_path())
    return unexpected(base::Error::plain(std::string("launcher folder not found")));
  if (!current->has_filename())
    return unexpected(base::Error::plain(std::string("launcher exe name not found")));
  // The executable itself, not a link: the swap script sets its mode and starts it.
  if (!fs::is_regular_file(fs::symlink_status(staging / current->filename(), ec))) {
    (void)base::remove_tree(staging);
    return unexpected(base::Error("launcher-update-error-package"));
  }

  // The script's redirections follow links: each file it writes starts from no file at all.
  remove_quietly(swap_failed_marker_path());
  remove_quietly(work / "swap.log");
  fs::path started = work / "swap.started";
  remove_quietly(started);
  fs::path script = work / "swap.sh";
  if (auto ok = base::write_fresh_file(script, swap_script_text()); !ok)
    return unexpected(base::Error::plain(ok.error()));

  auto pid = start_script(script, work, staging, *current);
  if (!pid) return unexpected(base::Error::plain(pid.error()));

  auto deadline = Clock::now() + settings.start_deadline;
  for (;;) {
    if (Clock::now() >= deadline) {
      // A script that missed its deadline would still swap at the next exit: stop it now.
      ::kill(-*pid, SIGKILL);
      ::waitpid(*pid, nullptr, 0);
      return unexpected(base::Error("launcher-update-error-start"));
    }
    if (fs::is_regular_file(started, ec)) {
      remove_quietly(started);
      return Ok{};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

void launcher_update_thread(packages::LauncherUpdateJob job, packages::SelfUpdateSettings settings) {
  std::optional<Clock::time_point> last_progress;
  Expected<Ok, base::Error> result = Ok{};
  try {
    result = run_self_update(job.release, job.allow_http, last_progress, job.sender, settings);
  } catch (const std::exception& e) {
    result = unexpected(base::Error::plain(e.what()));
  } catch (...) {
    result = unexpected(base::Error::plain("unknown error"));
  }
  job.sender.send(packages::LauncherUpdateFinished{std::move(result)});
}

}  // namespace orvix::launcher::packages
